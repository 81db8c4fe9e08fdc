#include "setupbase/io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/staged_file.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/trust.h"

namespace ZORInsIO {
namespace {

// Removes a temporary file, keeping the reason why it is no longer wanted in errno.
void Discard(const std::string& temporary) {
  const int earlier_error = errno;
  const Resolved at = ResolveParent(temporary);
  unlinkat(at.Folder(), at.Name(), 0);
  errno = earlier_error;
}

constexpr char kCannotWrite[] = "Cannot write into ";

// "<call> <path>: <the system's words>" of the step that failed, leaving errno as it was.
std::string NameFailure(const std::string& path, const char* call) {
  const int error = errno;
  const Path place{path};
  std::string failure;
  if (call == std::string_view{StagedFile::kFolderSync}) {
    failure = "fsync " + place.GetParent().GetPath();
  } else {
    const std::string temporary = (place.GetParent() + ReplacementName(path)).GetPath();
    failure = std::string{call} + ' ' + (call == std::string_view{"rename"} ? path : temporary);
  }
  failure += ": " + ZORInsSys::GetErrnoMessage(error);
  errno = error;
  return failure;
}

// Gives the file that `file` replaces nobody but its owner, whose own rights it keeps.
bool CloseToOthers(const StagedFile& file) {
  struct stat status;
  return fstat(file.Get(), &status) == 0 &&
         file.SetMode(status.st_mode & ACCESSPERMS & ~(S_IRWXG | S_IRWXO));
}

bool WriteBesideAndRename(const std::string& path, std::string_view content, mode_t new_file_mode,
                          std::string* failure) {
  // A password goes to the writer alone, whoever had the file that it replaces and whoever might
  // read that one.
  const bool secret = IsPrivateMode(new_file_mode);
  StagedFile file{path, new_file_mode, ReplacementName(path),
                  secret ? StagedFile::Owner::kWriter : StagedFile::Owner::kFormer};
  const char* call = !file                            ? "open"
                     : secret && !CloseToOthers(file) ? "fchmod"
                     : !file.Write(content)           ? "write"
                     : !file.CommitAndSync()          ? file.FailedCall()
                                                      : nullptr;
  if (call == nullptr) return true;
  if (failure != nullptr) *failure = NameFailure(path, call);
  return false;
}

// False only when the disk or the quota is known to lack the room for `path` to hold `size` bytes.
// The content is not touched.
bool HasRoomToGrow(const std::string& path, off_t size) {
  const FileDescriptor file = FileDescriptor::OpenFollowingOwnLink(path, O_WRONLY | O_NONBLOCK);
  if (!file || size == 0) return true;
  return TEMP_FAILURE_RETRY(fallocate(file.Get(), FALLOC_FL_KEEP_SIZE, 0, size)) == 0 ||
         (errno != ENOSPC && errno != EDQUOT);
}

// A link that another user put at `path` could steer the write into any file that this user may
// write, or make it writable on the way.
void RefuseStrangersLink(const std::string& path) {
  const FileDescriptor file =
      FileDescriptor::OpenFollowingOwnLink(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file && errno == ELOOP) {
    throw ZORInsException{kCannotWrite + path + ": it is a link that another user made."};
  }
}

// Gives `path` the new content in place. It is modified now: the time of the temporary file would
// make it look older than what it replaced, and only the owner may set a time of their choosing.
// A `secret` content is given only to a file that may receive a password.
void Overwrite(const std::string& path, std::string_view content, bool secret = false) {
  // Without blocking, should `path` be a pipe.
  const Resolved at = ResolveParent(path);
  FileDescriptor file = OpenEntry(at, O_WRONLY | O_NONBLOCK | O_NOCTTY);
  struct stat status;
  if (!file || fstat(file.Get(), &status) != 0) ThrowLastError(kCannotWrite, path);
  if (const char* kind = DescribeSpecialKind(status.st_mode)) {
    throw ZORInsException{kCannotWrite + path + ": it is " + kind + '.'};
  }
  if (std::string why = at.WhyNotToChange(status); !why.empty()) RefuseUntrusted(path, why);
  if (secret) RequireFileForSecret(status, path);
  if (ftruncate(file.Get(), 0) != 0 || !file.WriteAll(content) || !file.Close()) {
    ThrowLastError<ZORInsExceptionErrno>(kCannotWrite, path);
  }
}

// The mode of the copy that a rewrite writes first: its owner's alone, and for a password also
// one that its owner may not write, so that a run which finishes the rewrite knows it for one.
constexpr mode_t CopyMode(bool secret) { return secret ? S_IRUSR : kPrivateMode; }
bool HoldsSecret(const struct stat& copy) { return (copy.st_mode & S_IWUSR) == 0; }

}  // namespace

std::string ReplacementName(const std::string& path) {
  constexpr std::string_view kPrefix = ".";
  constexpr std::string_view kSuffix = ".tmp";
  constexpr std::size_t kRoom = NAME_MAX - kPrefix.size() - kSuffix.size();
  return std::string{kPrefix}.append(path, path.rfind(Path::SepC) + 1, kRoom).append(kSuffix);
}

std::optional<std::string> ReadWholeFile(const std::string& path, const char** failed_call) {
  const auto fail = [&](const char* call) -> std::optional<std::string> {
    if (failed_call != nullptr) *failed_call = call;
    return std::nullopt;
  };
  const FileDescriptor file = OpenToRead(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file) return fail("open");
  struct stat status;
  if (fstat(file.Get(), &status) != 0) return fail("fstat");
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
    errno = EINVAL;
    return fail("read");
  }
  // From here on, a pipe is read for as long as a writer holds it open.
  if (S_ISFIFO(status.st_mode) && fcntl(file.Get(), F_SETFL, 0) != 0) return fail("fcntl");
  std::optional<std::string> content = file.ReadToEnd();
  return content ? content : fail("read");
}

bool ReplaceFile(const std::string& path, std::string_view content, mode_t new_file_mode,
                 std::string* failure) {
  const Resolved at = ResolveParent(path);
  struct stat former;
  if (fstatat(at.Folder(), at.Name(), &former, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(former.st_mode) && !S_ISLNK(former.st_mode)) {
    errno = S_ISDIR(former.st_mode) ? EISDIR : EINVAL;
    if (failure != nullptr) *failure = "open " + path + ": " + ZORInsSys::GetErrnoMessage(errno);
    return false;
  }
  return WriteBesideAndRename(path, content, new_file_mode, failure);
}

bool RewriteFileInPlace(const std::string& path, std::string_view content,
                        const std::string& temporary, mode_t new_file_mode,
                        const char** failed_call) {
  RefuseStrangersLink(path);
  Discard(temporary);  // Or it would pass on its owner and mode.
  // A new file gets the mode of the temporary one. Otherwise the copy is this user's alone, and
  // tells whether it holds a password, for a later run that finishes the rewrite.
  const bool replaces = Exists(path);
  const mode_t copy_mode = CopyMode(IsPrivateMode(new_file_mode));
  StagedFile file{temporary, replaces ? copy_mode : new_file_mode, ReplacementName(temporary)};
  const char* failed = !file                                  ? "open"
                       : replaces && !file.SetMode(copy_mode) ? "fchmod"
                       : !file.Write(content)                 ? "write"
                       : !file.Commit()                       ? file.FailedCall()
                                                              : nullptr;
  if (failed != nullptr) {
    if (failed_call != nullptr) *failed_call = failed;
    return false;
  }
  if (!GetTypeIfPresent(path)) {
    Rename(temporary, path);
    return true;
  }
  const bool was_read_only = SetReadOnly(path, false);
  // The temporary file may have taken the last of the disk, and the copy starts by emptying `path`.
  const bool has_room = HasRoomToGrow(path, std::ssize(content));
  try {
    if (has_room) Overwrite(path, content, IsPrivateMode(new_file_mode));
  } catch (const ZORInsRefusal&) {
    // Nothing was written, and the copy would keep the content where it was refused.
    if (was_read_only) SetReadOnly(path, true);
    Discard(temporary);
    throw;
  }
  if (was_read_only) SetReadOnly(path, true);
  if (!has_room) {
    Discard(temporary);
    return false;
  }
  // A working copy left behind holds the content under another name and mode.
  const Resolved at = ResolveParent(temporary);
  if (unlinkat(at.Folder(), at.Name(), 0) != 0 && errno != ENOENT) {
    if (failed_call != nullptr) *failed_call = "unlink";
    return false;
  }
  return true;
}

void FinishInterruptedRewrite(const std::string& path, const std::string& temporary) {
  struct stat left;
  if (lstat(temporary.c_str(), &left) != 0 || !S_ISREG(left.st_mode) ||
      left.st_uid != RunningUser()) {
    return;
  }
  RefuseStrangersLink(path);
  const std::optional<std::string> whole = ReadWholeFile(temporary);
  const std::optional<std::string> copied = ReadWholeFile(path);
  if (!whole || !copied || !whole->starts_with(*copied)) return;
  const bool was_read_only = SetReadOnly(path, false);
  Overwrite(path, *whole, HoldsSecret(left));
  Discard(temporary);
  if (was_read_only) SetReadOnly(path, true);
}

}  // namespace ZORInsIO
