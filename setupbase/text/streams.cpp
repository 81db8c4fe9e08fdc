#include "setupbase/text/streams.h"

#include <fcntl.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/strings.h"

namespace ZORInsIO {

std::ifstream GetInputFileStream(const std::string& file, std::ios::openmode mode) {
  if (!GuardsPaths()) return std::ifstream{file, mode | std::ios::binary};
  // The stream opens the very file that the walk reached, through the descriptor's own entry.
  const FileDescriptor opened = OpenToRead(file, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!opened) {
    std::ifstream failed;
    failed.setstate(std::ios::failbit);
    return failed;
  }
  return std::ifstream{"/proc/self/fd/" + std::to_string(opened.Get()), mode | std::ios::binary};
}

std::ifstream GetInputFileStream(const Path& file, std::ios::openmode mode) {
  return GetInputFileStream(file.GetPath(), mode);
}

std::ofstream GetOutputFileStream(const std::string& file, std::ios::openmode mode) {
  return std::ofstream{file, mode | std::ios::binary};
}

std::ofstream GetOutputFileStream(const Path& file, std::ios::openmode mode) {
  return GetOutputFileStream(file.GetPath(), mode);
}

std::istream& GetLine(std::istream& stream, std::string& line) {
  if (std::getline(stream, line) && line.ends_with('\r')) line.pop_back();
  return stream;
}

std::optional<std::vector<std::string>> ReadLines(const std::string& file,
                                                  const char** failed_call) {
  std::optional<std::string> content = ReadWholeFile(file, failed_call);
  if (!content) return std::nullopt;
  std::istringstream stream{std::move(*content)};
  std::vector<std::string> lines;
  for (std::string line; GetLine(stream, line);) lines.push_back(line);
  return lines;
}

std::string InputStreamToString(const std::istream& stream) {
  std::ostringstream text;
  text << stream.rdbuf();
  return std::move(text).str();
}

int ReplaceInLines(const std::string& file, const std::string& old_text,
                   const std::string& new_text, bool new_text_is_secret) {
  const auto failure = [&](const std::string& reason) {
    return std::runtime_error{"ZORInsIO::ReplaceInLines: " + reason + "\nReplaced: " + old_text +
                              "\nReplacing: " + new_text};
  };
  if (file.empty()) throw failure("Filename is empty");
  if (old_text.empty()) return 0;

  const std::string path = Path::NormalizePathSeparator(file);
  const std::string temporary = ReplaceInLinesTemporaryFor(path);
  FinishInterruptedRewrite(path, temporary);
  // The file, the call and the system's words.
  const auto failed = [&](const char* doing, const std::string& on, const char* call) {
    return failure(std::string{"Failed to "} + doing + " " + on + " (" + call + ": " +
                   ZORInsSys::GetErrnoMessage(errno) + ")");
  };
  const char* call = "open";
  const std::optional<std::string> former = ReadWholeFile(path, &call);
  if (!former) throw failed("read", path, call);
  int count = 0;
  std::string content;
  content.reserve(former->size());
  for (std::size_t start = 0; start < former->size();) {
    const std::size_t feed = std::min(former->find('\n', start), former->size());
    // A line's end, "\n" or "\r\n" or none on the last line, is never part of what is matched.
    const std::size_t body_end = feed > start && (*former)[feed - 1] == '\r' ? feed - 1 : feed;
    std::string line = former->substr(start, body_end - start);
    count += ZORInsString::ReplaceAll(line, old_text, new_text);
    content.append(line).append(*former, body_end, feed + 1 - body_end);
    start = feed + 1;
  }
  if (count == 0) return 0;

  if (!RewriteFileInPlace(path, content, temporary, new_text_is_secret ? kPrivateMode : DEFFILEMODE,
                          &call)) {
    throw failed("write", temporary, call);
  }
  return count;
}

std::string ReplaceInLinesTemporaryFor(const std::string& file) {
  return Path::NormalizePathSeparator(file) + "_TmpRIL";
}

}  // namespace ZORInsIO
