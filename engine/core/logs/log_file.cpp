#include "engine/core/logs/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <tuple>

void ZORInsLoggerFile::Open(const ZORInsIO::Path& folder, bool append) {
  if (name_.empty()) return;
  path_ = (folder + name_).GetPath();
  file_ = ZORInsIO::FileDescriptor::Open(path_, O_WRONLY | O_CREAT | (append ? O_APPEND : O_EXCL),
                                         ZORInsIO::kPrivateMode);
  // A file of an earlier run may have been made for everyone to read.
  if (file_) fchmod(file_.Get(), ZORInsIO::kPrivateMode);
}

void ZORInsLoggerFile::Write(std::string_view text) const {
  if (file_) std::ignore = file_.WriteAll(text);
}
