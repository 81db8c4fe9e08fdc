// mediacheck [--source] FOLDER: tells what the installer would refuse or pass over in the media's
// description in FOLDER, one "file:line: text" line each; of a finished media (without --source),
// also where its media.db and its archives disagree. Exits with 1 when it found a fault, 2 when it
// could not read the descriptions, and 0 otherwise, warnings included.

#include <cstring>
#include <exception>
#include <iostream>

#include "engine/media/description/source_check.h"

int main(int argc, char** argv) {
  const bool is_source = argc == 3 && std::strcmp(argv[1], "--source") == 0;
  if (argc != 2 && !is_source) {
    std::cerr << "Usage: mediacheck [--source] FOLDER\n";
    return 2;
  }
  try {
    int code = 0;
    for (const MediaFinding& finding : CheckMediaSource(argv[argc - 1], is_source)) {
      const bool warning = finding.severity == MediaFinding::Severity::kWarning;
      std::cout << finding.file << ':' << finding.line << ": " << (warning ? "warning: " : "")
                << finding.text << '\n';
      if (!warning) code = 1;
    }
    return code;
  } catch (const std::exception& error) {
    std::cerr << "mediacheck: " << error.what() << '\n';
    return 2;
  }
}
