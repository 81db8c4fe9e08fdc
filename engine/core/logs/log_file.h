// One log file.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/path.h"

// Nothing is buffered, so a crash loses no text. What cannot be written is dropped, and only the
// caller that asks is told.
class ZORInsLoggerFile {
 public:
  // A log with the empty name has no file.
  explicit ZORInsLoggerFile(std::string name) : name_(std::move(name)) {}

  const std::string& GetName() const { return name_; }
  // Empty until the first Open, and without a file.
  const std::string& GetPath() const { return path_; }
  bool IsIn(const ZORInsIO::Path& folder) const { return folder + name_ == path_; }

  // Goes on in `folder`. Without `append`, a file that exists there leaves the log closed.
  void Open(const ZORInsIO::Path& folder, bool append);
  void Close() { file_.Close(); }

  // False, with the reason in errno, when the text did not reach the file; a log without a file
  // takes everything.
  bool Write(std::string_view text) const;
  bool WriteLine(const std::string& line) const { return Write(line + '\n'); }
  bool Sync() const { return !file_ || file_.Sync(); }

 private:
  std::string name_;
  std::string path_;
  ZORInsIO::FileDescriptor file_;
};
