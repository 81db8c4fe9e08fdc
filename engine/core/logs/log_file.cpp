#include "engine/core/logs/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>

void ZORInsLoggerFile::Open(const ZORInsIO::Path& folder, bool append) {
  if (name_.empty()) return;
  path_ = (folder + name_).GetPath();
  file_ = ZORInsIO::FileDescriptor::Open(path_, O_WRONLY | O_CREAT | (append ? O_APPEND : O_EXCL),
                                         ZORInsIO::kPrivateMode);
  // A file of an earlier run may have been made for everyone to read.
  if (file_) fchmod(file_.Get(), ZORInsIO::kPrivateMode);
}

bool ZORInsLoggerFile::Write(std::string_view text) const { return !file_ || file_.WriteAll(text); }
