#include "engine/core/logs/log_file.h"

#include <fcntl.h>

#include <tuple>

void ZORInsLoggerFile::Open(const ZORInsIO::Path& folder, bool append) {
  if (name_.empty()) return;
  path_ = (folder + name_).GetPath();
  file_ = ZORInsIO::FileDescriptor::Open(path_, O_WRONLY | O_CREAT | (append ? O_APPEND : O_EXCL));
}

void ZORInsLoggerFile::Write(std::string_view text) const {
  if (file_) std::ignore = file_.WriteAll(text);
}
