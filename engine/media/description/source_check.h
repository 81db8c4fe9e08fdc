// What an installation would refuse or pass over in a media's description, told before it ships.
//
// The check reads media.xml and meta.TOCxml with the installer's own readers, which mark what they
// look at, and then names every element and attribute that nothing looked at, every value that a
// reader did not understand, every attribute or child that an action needs and lacks, what stands
// twice where the installer reads one, and every variable that a call such as ^e(NAME) reads and no
// feature declares. Reading a media takes no installation state; the check runs in a program of
// its own, single-threaded but for the hashing of a finished media's archives.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct MediaFinding {
  enum class Severity { kError, kWarning };

  std::string file;      // "media.xml" or "meta.TOCxml".
  std::size_t line = 0;  // From 1; 0 when the finding concerns the whole file.
  std::string text;
  Severity severity = Severity::kError;
};

// `folder` holds the two descriptions. A media's source, as scripts/make-media reads it, may lack
// what that tool writes (`volumes`) and holds `Files` children of a FileAction, which the tool
// reads and removes: `is_source` accepts both. Without it, the file list of the finished media is
// checked against its archives as well (archive_check.h). Throws std::runtime_error for a file that
// cannot be read.
std::vector<MediaFinding> CheckMediaSource(const std::string& folder, bool is_source);
