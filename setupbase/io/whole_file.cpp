#include "setupbase/io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/path.h"

namespace ZORInsIO {
namespace {

// For the new content of an existing file, which may hold passwords.
constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;

// Removes a temporary file, keeping the reason why it is no longer wanted in errno.
void Discard(const std::string& temporary) {
  const int earlier_error = errno;
  unlink(temporary.c_str());
  errno = earlier_error;
}

// A file system that cannot sync at all is no failure.
bool Sync(const FileDescriptor& file) { return fsync(file.Get()) == 0 || errno == EINVAL; }

// Best effort: only root may give files away, and not every file system knows owners and modes.
void CopyOwnerAndMode(const struct stat& from, const FileDescriptor& to) {
  const bool same_owner = fchown(to.Get(), from.st_uid, from.st_gid) == 0;
  fchmod(to.Get(), from.st_mode & (same_owner ? ALLPERMS : ACCESSPERMS));
}

std::string HiddenName(const std::string& name) {
  constexpr std::string_view kPrefix = ".";
  constexpr std::string_view kSuffix = ".tmp";
  constexpr std::size_t kRoom = NAME_MAX - kPrefix.size() - kSuffix.size();
  return std::string{kPrefix}.append(name, 0, kRoom).append(kSuffix);
}

// `former` describes the file that stands at `path`; it is null when there is none.
bool WriteBesideAndRename(const std::string& path, std::string_view content, mode_t mode,
                          const struct stat* former) {
  const std::size_t name_start = path.rfind(Path::SepC) + 1;
  const std::string prefix = path.substr(0, name_start);
  const std::string temporary = prefix + HiddenName(path.substr(name_start));

  FileDescriptor file = FileDescriptor::CreateAfresh(temporary, mode);
  if (!file) return false;
  if (former != nullptr) CopyOwnerAndMode(*former, file);
  if (!file.WriteAll(content) || !Sync(file) || !file.Close() ||
      std::rename(temporary.c_str(), path.c_str()) != 0) {
    Discard(temporary);
    return false;
  }
  // The new name should be on disk before whatever the caller records next.
  if (const auto folder = FileDescriptor::Open(prefix + '.', O_RDONLY | O_DIRECTORY)) Sync(folder);
  return true;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const FileDescriptor file = FileDescriptor::Open(path, O_RDONLY);
  return file ? file.ReadToEnd() : std::nullopt;
}

bool ReplaceFile(const std::string& path, std::string_view content, mode_t new_file_mode) {
  struct stat former;
  if (stat(path.c_str(), &former) != 0) {
    return errno == ENOENT && WriteBesideAndRename(path, content, new_file_mode, nullptr);
  }
  if (!S_ISREG(former.st_mode)) {
    FileDescriptor device = FileDescriptor::Open(path, O_WRONLY);
    return device && device.WriteAll(content) && device.Close();
  }
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr &&
         WriteBesideAndRename(resolved, content, kPrivateMode, &former);
}

bool RewriteFileInPlace(const std::string& path, std::string_view content,
                        const std::string& temporary) {
  // Copy gives a new file the mode of the temporary one.
  FileDescriptor file =
      FileDescriptor::CreateAfresh(temporary, Exists(path) ? kPrivateMode : DEFFILEMODE);
  if (!file) return false;
  if (!file.WriteAll(content) || !file.Close()) {
    Discard(temporary);
    return false;
  }
  const bool was_read_only = SetReadOnly(path, false);
  Copy(temporary, path);
  Discard(temporary);
  if (was_read_only) SetReadOnly(path, true);
  return true;
}

}  // namespace ZORInsIO
