#include "platform/files/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

constexpr mode_t kNewFileMode = 0666;

constexpr std::pair<std::string_view, int> kOpenModes[] = {
    {"rb", O_RDONLY}, {"wb", O_WRONLY | O_CREAT | O_TRUNC}, {"wbx", O_WRONLY | O_CREAT | O_EXCL}};

// Repeats `call`, which is read or write, over short counts and interruptions. False on an error.
bool Transfer(auto call, const VEKFile& file, auto* buffer, std::size_t count, std::size_t& done) {
  for (done = 0; done < count;) {
    const ssize_t step = call(file.descriptor(), buffer + done, count - done);
    if (step == 0) break;
    if (step > 0) {
      done += static_cast<std::size_t>(step);
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool VEKFileInfo::IsDirectory() const { return S_ISDIR(mode); }

int VEKGetFileInfo(const std::string& path, VEKFileInfo& info) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return -1;
  info = {status.st_mode, status.st_uid, status.st_gid};
  return 0;
}

int _VEKFileAccess(const std::string& path, int mode) { return access(path.c_str(), mode); }

VEKFile::~VEKFile() { VEKFClose(*this); }

HRESULT VEKFOpen(const std::string& path, std::string_view mode, VEKFile& file) {
  VEKFClose(file);
  for (const auto& [name, flags] : kOpenModes) {
    if (name == mode) file.descriptor_ = open(path.c_str(), flags | O_CLOEXEC, kNewFileMode);
  }
  return file.descriptor_ >= 0 ? kOk : kFail;
}

HRESULT VEKFSize(const VEKFile& file, std::uint64_t& size) {
  struct stat status;
  if (fstat(file.descriptor(), &status) != 0) return kFail;
  size = static_cast<std::uint64_t>(status.st_size);
  return kOk;
}

HRESULT VEKFRead(VEKFile& file, char* buffer, std::size_t count, std::size_t& done) {
  return Transfer(read, file, buffer, count, done) ? kOk : kFail;
}

HRESULT VEKFWrite(VEKFile& file, const char* buffer, std::size_t count, std::size_t& done) {
  return Transfer(write, file, buffer, count, done) && done == count ? kOk : kFail;
}

HRESULT VEKFClose(VEKFile& file) {
  const int descriptor = std::exchange(file.descriptor_, -1);
  return descriptor >= 0 && close(descriptor) == 0 ? kOk : kFail;
}
