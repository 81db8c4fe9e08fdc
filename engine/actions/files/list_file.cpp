#include "engine/actions/files/list_file.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"

namespace list_file {

void Append(const std::string& path, std::string_view lines, bool sync) {
  auto list = ZORInsIO::FileDescriptor::Open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW,
                                             ZORInsIO::kPrivateMode);
  const char* failed = !list                   ? "open"
                       : !list.WriteAll(lines) ? "write"
                       : sync && !list.Sync()  ? "fsync"
                       : !list.Close()         ? "close"
                                               : nullptr;
  if (failed == nullptr) return;
  const int error_number = errno;
  throw ZORInsException{"Cannot write into " + path + " (" + failed + ' ' + path + ": " +
                        ZORInsSys::GetErrnoMessage(error_number) + ')'};
}

std::optional<std::string> Read(const std::string& path) {
  const char* failed = "open";
  std::optional<std::string> text = ZORInsIO::ReadWholeFile(path, &failed);
  if (text || (errno == ENOENT && std::string_view{failed} == "open")) return text;
  const int error_number = errno;
  throw ZORInsException{"Cannot read " + path + " (" + failed + ' ' + path + ": " +
                        ZORInsSys::GetErrnoMessage(error_number) + ')'};
}

}  // namespace list_file
