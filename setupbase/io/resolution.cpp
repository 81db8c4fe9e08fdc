#include "setupbase/io/resolution.h"

#include <dirent.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "setupbase/io/exception.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/named_files.h"
#include "setupbase/io/path.h"
#include "setupbase/io/trust.h"

namespace ZORInsIO {
namespace {

constexpr uid_t kRoot = 0;
// As the kernel's limit on links in one lookup.
constexpr int kMostLinks = 40;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// A call on the way that failed: the entry it was about and the reason.
struct WalkFailure {
  std::string path;
  int error;
};

[[noreturn]] void Fail(std::string path) { throw WalkFailure{std::move(path), errno}; }

bool IsOwn(uid_t owner) { return owner == kRoot || owner == RunningUser(); }

// Whether anyone but root, the running user and `also` may write the folder, open at `descriptor`.
// Its owner always may. Nothing when nobody else may; else a note on how, as WhyWritableByOthers
// gives it.
std::optional<std::string> OpenToOthers(const struct stat& folder, int descriptor, uid_t also) {
  if (!IsOwn(folder.st_uid) && folder.st_uid != also) return std::string{};
  return WhyWritableByOthers(folder, descriptor);
}

// The note of OpenToOthers for the end of a sentence.
std::string Noted(const std::optional<std::string>& note) {
  return note && !note->empty() ? " (" + *note + ")" : "";
}

// Nobody but root and the running user can replace a link in it. In a sticky folder of theirs only
// a link's owner can.
bool KeepsLinks(const struct stat& folder, int descriptor) {
  return ((folder.st_mode & S_ISVTX) != 0 && IsOwn(folder.st_uid)) ||
         !OpenToOthers(folder, descriptor, kRoot);
}

std::string Owner(uid_t owner) { return DescribeUser(owner); }

std::string Join(std::string_view folder, std::string_view name) {
  std::string path{folder};
  if (!path.ends_with(Path::SepC)) path += Path::SepC;
  return path.append(name);
}

std::string Absolute(const std::string& path) {
  if (path.starts_with(Path::SepC)) return Path::TidySeparators(path);
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) Fail(path);
  return Path::TidySeparators(Join(here, path));
}

// The folder part of an absolute, tidy path and its last name.
std::pair<std::string, std::string> Split(const std::string& path) {
  const std::size_t end = path.rfind(Path::SepC);
  return {end == 0 ? std::string{Path::Sep} : path.substr(0, end), path.substr(end + 1)};
}

// Why a folder or file found in `folder` may not be relied on; empty when it may.
std::string WhyNotToEnter(const struct stat& entry, const struct stat& folder, int descriptor) {
  if (IsOwn(entry.st_uid)) return "";
  const std::optional<std::string> open = OpenToOthers(folder, descriptor, entry.st_uid);
  if (!open) return "";
  return "belongs to " + Owner(entry.st_uid) + " and lies in a folder that other users may write" +
         Noted(open);
}

std::string WhyNotToFollow(const struct stat& link, const struct stat& folder, int descriptor) {
  if (!IsOwn(link.st_uid)) return "is a link of " + Owner(link.st_uid);
  if (!KeepsLinks(folder, descriptor)) {
    return "is a link in a folder that other users may write" +
           Noted(OpenToOthers(folder, descriptor, kRoot));
  }
  return "";
}

std::shared_ptr<OpenedFolder> Examined(FileDescriptor descriptor, const std::string& path) {
  auto folder = std::make_shared<OpenedFolder>();
  if (fstat(descriptor.Get(), &folder->status) != 0) Fail(path);
  folder->descriptor = std::move(descriptor);
  return folder;
}

// Counts the changes of this process that may have moved, removed or reopened folders.
std::atomic<std::uint64_t> folder_changes{0};

// The folders opened so far, by their tidy absolute paths. A folder is used again only while its
// path leads to it still: after a change that ForgetOpenedFolders announces, what was renamed or
// removed meanwhile is walked anew, and so is one that another process removed.
class KeptFolders {
 public:
  std::shared_ptr<const OpenedFolder> Find(const std::string& path) {
    const std::uint64_t now = folder_changes.load();
    // The files of one folder come one after another: each thread keeps the last one it found.
    thread_local Kept last;
    thread_local std::string last_path;
    if (last.checked_at == now && last.folder != nullptr && last_path == path &&
        IsThere(*last.folder)) {
      return last.folder;
    }
    std::shared_ptr<const OpenedFolder> folder = FindKept(path, now);
    if (folder != nullptr) {
      last.folder = folder;
      last.checked_at = now;
      last_path = path;
    }
    return folder;
  }

  // Past the limit, the folder used longest ago goes. The folders above the ones in use are used on
  // every step down to a new one, so they stay, and a new folder costs one step from its parent.
  void Keep(const std::string& path, std::shared_ptr<const OpenedFolder> folder) {
    const std::lock_guard lock{mutex_};
    const auto [kept, added] = folders_.try_emplace(path);
    kept->second.folder = std::move(folder);
    kept->second.checked_at = folder_changes.load();
    if (added) {
      kept->second.use = uses_.insert(uses_.begin(), &kept->first);
    } else {
      uses_.splice(uses_.begin(), uses_, kept->second.use);
    }
    if (folders_.size() > kMostKeptFolders) {
      folders_.erase(folders_.find(*uses_.back()));
      uses_.pop_back();
    }
  }

 private:
  struct Kept {
    std::shared_ptr<const OpenedFolder> folder;
    std::uint64_t checked_at = 0;
    std::list<const std::string*>::iterator use;  // Its place in uses_.
  };

  // Another process may have removed it meanwhile, which costs no walk to see.
  static bool IsThere(const OpenedFolder& folder) {
    struct stat opened;
    return fstat(folder.descriptor.Get(), &opened) == 0 && opened.st_nlink > 0;
  }

  std::shared_ptr<const OpenedFolder> FindKept(const std::string& path, std::uint64_t now) {
    std::shared_ptr<const OpenedFolder> folder;
    bool folder_moved = false;
    {
      const std::lock_guard lock{mutex_};
      const auto found = folders_.find(path);
      if (found == folders_.end()) return nullptr;
      uses_.splice(uses_.begin(), uses_, found->second.use);
      folder = found->second.folder;
      if (found->second.checked_at != now) folder_moved = true;
    }
    if (!folder_moved && IsThere(*folder)) return folder;
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || status.st_dev != folder->status.st_dev ||
        status.st_ino != folder->status.st_ino || status.st_mode != folder->status.st_mode ||
        status.st_uid != folder->status.st_uid || status.st_gid != folder->status.st_gid) {
      return nullptr;
    }
    const std::lock_guard lock{mutex_};
    if (const auto found = folders_.find(path); found != folders_.end()) {
      found->second.checked_at = now;
    }
    return folder;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, Kept> folders_;
  // The paths of folders_, the one used last first.
  std::list<const std::string*> uses_;
};

KeptFolders& Kept() {
  static KeptFolders folders;
  return folders;
}

std::shared_ptr<const OpenedFolder> OpenFolderAt(const std::string& path, bool make, bool* made,
                                                 int links_left);

std::string ReadLink(const FileDescriptor& link, const std::string& path) {
  char text[PATH_MAX];
  const ssize_t size = readlinkat(link.Get(), "", text, sizeof text);
  if (size < 0) Fail(path);
  if (static_cast<std::size_t>(size) == sizeof text) throw WalkFailure{path, ENAMETOOLONG};
  return {text, static_cast<std::size_t>(size)};
}

// Where the link at `name` in `folder` leads, as a path; throws unless the rule lets it be
// followed.
std::string FollowedLink(const OpenedFolder& folder, const std::string& folder_path,
                         const std::string& name, const std::string& path, int links_left) {
  FileDescriptor link{
      openat(folder.descriptor.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
  struct stat status;
  if (!link || fstat(link.Get(), &status) != 0) Fail(path);
  if (!S_ISLNK(status.st_mode)) throw WalkFailure{path, ENOTDIR};
  if (std::string why = WhyNotToFollow(status, folder.status, folder.descriptor.Get());
      !why.empty()) {
    RefuseUntrusted(path, why);
  }
  if (links_left <= 0) throw WalkFailure{path, ELOOP};
  const std::string text = ReadLink(link, path);
  return text.starts_with(Path::SepC) ? Path::TidySeparators(text)
                                      : Path::TidySeparators(Join(folder_path, text));
}

// One step down from `folder`, which `folder_path` names, to its entry `name`.
std::shared_ptr<const OpenedFolder> Step(const OpenedFolder& folder, const std::string& folder_path,
                                         const std::string& name, bool make, bool* made,
                                         int links_left) {
  const std::string path = Join(folder_path, name);
  if (name == "..") {
    FileDescriptor above{openat(folder.descriptor.Get(), "..", kFolderFlags)};
    if (!above) Fail(path);
    return Examined(std::move(above), path);
  }
  FileDescriptor opened{openat(folder.descriptor.Get(), name.c_str(), kFolderFlags)};
  if (!opened && errno == ENOENT && make) {
    if (mkdirat(folder.descriptor.Get(), name.c_str(), kNewFolderMode) == 0) {
      opened = FileDescriptor{openat(folder.descriptor.Get(), name.c_str(), kFolderFlags)};
      // The umask would take away from the mode; a folder that others cannot enter hides the
      // product.
      if (opened) fchmod(opened.Get(), kNewFolderMode);
      if (made != nullptr) *made = true;
    } else if (errno == EEXIST) {
      opened = FileDescriptor{openat(folder.descriptor.Get(), name.c_str(), kFolderFlags)};
    } else {
      Fail(path);
    }
  }
  if (!opened) {
    if (errno != ELOOP && errno != ENOTDIR) Fail(path);
    struct stat entry;
    if (fstatat(folder.descriptor.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(entry.st_mode)) {
      throw WalkFailure{path, ENOTDIR};
    }
    return OpenFolderAt(FollowedLink(folder, folder_path, name, path, links_left), /*make=*/false,
                        made, links_left - 1);
  }
  auto entered = Examined(std::move(opened), path);
  if (std::string why = WhyNotToEnter(entered->status, folder.status, folder.descriptor.Get());
      !why.empty()) {
    RefuseUntrusted(path, why);
  }
  return entered;
}

std::shared_ptr<const OpenedFolder> OpenFolderAt(const std::string& path, bool make, bool* made,
                                                 int links_left) {
  if (auto kept = Kept().Find(path)) return kept;
  std::shared_ptr<const OpenedFolder> folder;
  if (path == Path::Sep) {
    FileDescriptor top{open(Path::Sep, kFolderFlags)};
    if (!top) Fail(path);
    folder = Examined(std::move(top), path);
  } else {
    const auto [above, name] = Split(path);
    const auto parent = OpenFolderAt(above, make, nullptr, links_left);
    folder = name == "." ? parent : Step(*parent, above, name, make, made, links_left);
  }
  Kept().Keep(path, folder);
  return folder;
}

// The way the ordinary system call goes, for a run that guards nothing: a link at the name is
// followed only when the running user or root made it.
// O_PATH with O_NOFOLLOW opens a link itself, where the caller asked for what it leads to.
void DropOpenedLink(FileDescriptor& file, int flags) {
  struct stat status;
  if (file && (flags & (O_PATH | O_NOFOLLOW)) == O_PATH && fstat(file.Get(), &status) == 0 &&
      S_ISLNK(status.st_mode)) {
    file = FileDescriptor{};
    errno = ELOOP;
  }
}

// Whether an open with O_NOFOLLOW failed for a link at the name: with O_DIRECTORY the system says
// ENOTDIR for one, and with O_CREAT EACCES for another user's link in a sticky folder.
bool RefusedLink(int folder, const char* name, int flags) {
  if (errno == ELOOP) return true;
  struct stat status;
  const int error = errno;
  const bool link = ((error == ENOTDIR && (flags & O_DIRECTORY) != 0) ||
                     (error == EACCES && (flags & O_CREAT) != 0)) &&
                    fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(status.st_mode);
  errno = link ? ELOOP : error;
  return link;
}

FileDescriptor OpenFollowingOwnLink(const std::string& path, int flags, mode_t mode) {
  FileDescriptor first = FileDescriptor::Open(path, flags | O_NOFOLLOW, mode);
  DropOpenedLink(first, flags);
  if (first || (flags & O_NOFOLLOW) != 0 || !RefusedLink(AT_FDCWD, path.c_str(), flags)) {
    return first;
  }
  struct stat before;
  if (lstat(path.c_str(), &before) != 0 || !S_ISLNK(before.st_mode) || !IsOwn(before.st_uid)) {
    errno = ELOOP;
    return {};
  }
  FileDescriptor file = FileDescriptor::Open(path, flags, mode);
  // Or someone put a link of their own in its place meanwhile.
  struct stat after;
  if (file && (lstat(path.c_str(), &after) != 0 || after.st_ino != before.st_ino ||
               after.st_dev != before.st_dev || !IsOwn(after.st_uid))) {
    errno = ELOOP;
    return {};
  }
  return file;
}

// Whether `folder` lies in /proc, whose links are those of processes to what they hold open.
bool IsProcFolder(int folder) {
  struct statfs system;
  return fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// `origin` is the entry that OpenEntry was given, which notes where its links led.
FileDescriptor OpenEntryAt(const Resolved& entry, int flags, mode_t mode,
                           ProcessLinks process_links, int links_left, const Resolved& origin) {
  FileDescriptor file(TEMP_FAILURE_RETRY(
      openat(entry.Folder(), entry.Name(), flags | O_NOFOLLOW | O_CLOEXEC, mode)));
  DropOpenedLink(file, flags);
  if (file || (flags & O_NOFOLLOW) != 0 || !RefusedLink(entry.Folder(), entry.Name(), flags)) {
    if (file && &entry != &origin) origin.NoteReached(&entry);
    return file;
  }
  const auto [folder_path, name] = Split(Absolute(entry.Path()));
  FileDescriptor link{openat(entry.Folder(), entry.Name(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
  struct stat status;
  struct stat folder;
  if (!link || fstat(link.Get(), &status) != 0 || fstat(entry.Folder(), &folder) != 0) return {};
  if (!S_ISLNK(status.st_mode) || links_left <= 0) {
    errno = ELOOP;
    return {};
  }
  if (std::string why = WhyNotToFollow(status, folder, entry.Folder()); !why.empty()) {
    RefuseUntrusted(entry.Path(), why);
  }
  if (process_links == ProcessLinks::kByKernel && IsProcFolder(entry.Folder())) {
    FileDescriptor held{static_cast<int>(
        TEMP_FAILURE_RETRY(openat(entry.Folder(), entry.Name(), flags | O_CLOEXEC, mode)))};
    if (held && &entry != &origin) origin.NoteReached(&entry);
    return held;
  }
  char text[PATH_MAX];
  const ssize_t size = readlinkat(link.Get(), "", text, sizeof text);
  if (size < 0) return {};
  const std::string target{text, static_cast<std::size_t>(size)};
  const Resolved next =
      ResolveParent(target.starts_with(Path::SepC) ? target : Join(folder_path, target));
  if (next.Error() != 0) {
    errno = next.Error();
    return {};
  }
  return OpenEntryAt(next, flags, mode, process_links, links_left - 1, origin);
}

}  // namespace

void ForgetOpenedFolders() { ++folder_changes; }

bool GuardsPaths() { return RunningUser() == kRoot && !AllowsUntrusted(); }

bool Resolved::InSharedFolder() const {
  const OpenedFolder* folder = reached_folder_ ? reached_folder_.get() : folder_.get();
  return folder != nullptr &&
         OpenToOthers(folder->status, folder->descriptor.Get(), kRoot).has_value();
}

void Resolved::NoteReached(const Resolved* entry) const {
  reached_folder_ = entry != nullptr ? entry->folder_ : nullptr;
  reached_path_ = entry != nullptr ? entry->path_ : std::string{};
}

std::string Resolved::WhyNotToChange(const struct stat& entry) const {
  const OpenedFolder* folder = reached_folder_ ? reached_folder_.get() : folder_.get();
  if (folder == nullptr) return "";
  // What the link led to is judged in its own folder, as where it is named directly.
  const std::string through = reached_folder_ ? "leads to \"" + reached_path_ + "\", which " : "";
  if (std::string why = WhyNotToEnter(entry, folder->status, folder->descriptor.Get());
      !why.empty())
    return through + why;
  if (S_ISREG(entry.st_mode) && entry.st_nlink > 1 && InSharedFolder()) {
    return through + "is a hard link in a folder that other users may write";
  }
  // What is written into another user's pipe is hers to read; the descriptors of root's own
  // processes, which /proc shows, excepted.
  if (S_ISFIFO(entry.st_mode) && !IsOwn(entry.st_uid) && !IsProcFolder(folder->descriptor.Get())) {
    return through + "is a named pipe of " + Owner(entry.st_uid);
  }
  return "";
}

std::string Resolved::Beside(std::string_view name) const {
  if (folder_ == nullptr && error_ == 0) {
    return path_.substr(0, path_.rfind(Path::SepC) + 1).append(name);
  }
  return std::string{name};
}

Resolved ResolveParent(const std::string& path, bool make_folders) {
  if (!GuardsPaths()) {
    if (make_folders) {
      const std::string folder = Path::TidySeparators(path);
      if (const std::size_t end = folder.rfind(Path::SepC); end != 0 && end != std::string::npos) {
        try {
          CreateDirVerbatim(folder.substr(0, end));
        } catch (const std::exception&) {
          // The caller's own call fails then, with the reason in errno.
        }
      }
    }
    return Resolved{nullptr, path, path};
  }
  try {
    const std::string absolute = Absolute(path);
    auto [folder, name] = Split(absolute);
    if (name.empty() || name == "." || name == ".." || path.ends_with(Path::SepC)) {
      throw WalkFailure{path, EINVAL};
    }
    return Resolved{OpenFolderAt(folder, make_folders, nullptr, kMostLinks), std::move(name), path};
  } catch (const WalkFailure& failure) {
    return Resolved{failure.error, path};
  }
}

std::shared_ptr<const OpenedFolder> OpenFolder(const std::string& path) {
  if (!GuardsPaths()) return nullptr;
  try {
    return OpenFolderAt(Absolute(path), /*make=*/false, nullptr, kMostLinks);
  } catch (const WalkFailure& failure) {
    throw ZORInsException{"Cannot open " + failure.path, failure.error};
  }
}

bool MakeFolders(const std::string& path) {
  bool made = false;
  try {
    OpenFolderAt(Absolute(path), /*make=*/true, &made, kMostLinks);
  } catch (const WalkFailure& failure) {
    throw ZORInsException{"mkdir - " + failure.path, failure.error};
  }
  return made;
}

FileDescriptor OpenEntry(const Resolved& entry, int flags, mode_t mode,
                         ProcessLinks process_links) {
  if (entry.Error() != 0) {
    errno = entry.Error();
    return {};
  }
  if (entry.Folder() == AT_FDCWD) return OpenFollowingOwnLink(entry.Path(), flags, mode);
  entry.NoteReached(nullptr);
  return OpenEntryAt(entry, flags, mode, process_links, kMostLinks, entry);
}

FileDescriptor OpenToRead(const std::string& path, int flags) {
  if (!GuardsPaths()) return FileDescriptor::Open(path, flags);
  return OpenEntry(ResolveParent(path), flags);
}

FileDescriptor OpenToCopy(const std::string& path, int flags) {
  const Resolved at = ResolveParent(path);
  FileDescriptor file = OpenEntry(at, flags);
  struct stat status;
  if (file && fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink > 1 &&
      at.InSharedFolder()) {
    RefuseUntrusted(path,
                    "is a hard link in a folder that another user owns or may change, who could "
                    "have linked a file there that only root may read");
  }
  return file;
}

namespace {

// How deep scripts may name scripts as their interpreters, as the kernel allows.
constexpr int kMostInterpreters = 4;

// Throws the refusal unless nobody but root and the running user can change where `path` leads:
// every entry that its lookup passes, the links on the way and the ways they lead included, is
// theirs and lies in a folder that keeps it. The check ends at a missing entry: the start fails.
void RequireClosedWay(const std::string& path, const std::string& named, int links_left) {
  const std::string absolute = Absolute(path);
  for (std::size_t end = 0; end != std::string::npos;) {
    end = absolute.find(Path::SepC, end + 1);
    const std::string passed = absolute.substr(0, end);
    const Resolved at = ResolveParent(passed);
    if (at.Error() == EINVAL) continue;  // "." or "..": no entry that anyone could change.
    struct stat folder;
    struct stat entry;
    if (at.Error() != 0 || fstat(at.Folder(), &folder) != 0 ||
        fstatat(at.Folder(), at.Name(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      return;
    }
    const std::string way = " on the way to " + named;
    if (!KeepsLinks(folder, at.Folder())) {
      RefuseUntrusted(
          Split(passed).first,
          "is a folder of " + Owner(folder.st_uid) +
              (IsOwn(folder.st_uid)
                   ? " that other users may write" + Noted(OpenToOthers(folder, at.Folder(), kRoot))
                   : "") +
              way);
    }
    if (!IsOwn(entry.st_uid)) {
      RefuseUntrusted(passed,
                      "belongs to " + Owner(entry.st_uid) + (end == std::string::npos ? "" : way));
    }
    if (!S_ISLNK(entry.st_mode) || links_left <= 0) continue;
    char text[PATH_MAX];
    const ssize_t size = readlinkat(at.Folder(), at.Name(), text, sizeof text);
    if (size <= 0 || static_cast<std::size_t>(size) == sizeof text) return;
    const std::string target{text, static_cast<std::size_t>(size)};
    RequireClosedWay(target.starts_with(Path::SepC) ? target : Join(Split(passed).first, target),
                     named, links_left - 1);
  }
}

// The interpreter that the "#!" line of the opened program names; empty when there is none.
std::string Interpreter(const FileDescriptor& program) {
  const std::string self = "/proc/self/fd/" + std::to_string(program.Get());
  const FileDescriptor file{open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
  char start[PATH_MAX];
  const ssize_t size = file ? TEMP_FAILURE_RETRY(read(file.Get(), start, sizeof start)) : -1;
  if (size < 2 || start[0] != '#' || start[1] != '!') return "";
  const std::string_view line{start + 2, static_cast<std::size_t>(size - 2)};
  const std::size_t from = line.find_first_not_of(" \t");
  if (from == std::string_view::npos) return "";
  const std::size_t end = line.find_first_of(" \t\n", from);
  return std::string{line.substr(from, end == std::string_view::npos ? end : end - from)};
}

// The kernel looks up an interpreter named by a relative path from the working folder, whoever
// may put a file there.
[[noreturn]] void RefuseRelativeInterpreter(const std::string& program,
                                            const std::string& interpreter) {
  char here[PATH_MAX];
  struct stat folder;
  const bool known = getcwd(here, sizeof here) != nullptr && stat(here, &folder) == 0;
  RefuseUntrusted(program, "names its interpreter \"" + interpreter +
                               "\" by a relative path, which the system looks up in the working "
                               "folder" +
                               (known ? " \"" + std::string{here} + "\" of " + Owner(folder.st_uid)
                                      : std::string{}));
}

std::string ModeOf(const struct stat& status) {
  char mode[sizeof "0000"];
  std::snprintf(mode, sizeof mode, "%04o", status.st_mode & ALLPERMS);
  return mode;
}

// `path` opened with O_PATH by the walk, a link at its name followed by the rule. A name that ends
// in "/", "." or "..", which names no entry of a folder, is opened as the folder it leads to.
FileDescriptor OpenByWalk(const std::string& path) {
  const Resolved entry = ResolveParent(path);
  if (entry.Error() != EINVAL) return OpenEntry(entry, O_PATH);
  try {
    const auto folder = OpenFolderAt(Absolute(path), /*make=*/false, nullptr, kMostLinks);
    return FileDescriptor{openat(folder->descriptor.Get(), ".", O_PATH | O_CLOEXEC)};
  } catch (const WalkFailure& failure) {
    errno = failure.error;
    return {};
  }
}

// Throws the refusal unless the regular file `path` and the way to it are closed to all but root
// and the running user: what is then opened by that path is what was judged. With a `role`, as "an
// argument of ...", the path is one that a program is handed: it may be a folder as well, judged
// as the walk judges folders (a sticky folder of root's, as /tmp, is closed), and a refusal names
// its role. The opened file or folder; nothing where none is
// found, which the caller's own use of the path then reports.
FileDescriptor OpenClosedFile(const std::string& path, const std::string& role = "") {
  FileDescriptor opened = role.empty() ? OpenEntry(ResolveParent(path), O_PATH) : OpenByWalk(path);
  struct stat status;
  if (!opened || fstat(opened.Get(), &status) != 0 ||
      !(S_ISREG(status.st_mode) || (S_ISDIR(status.st_mode) && !role.empty()))) {
    return {};
  }
  const std::string why = WhyUntrusted(status, opened.Get());
  // An argument's own owner or mode comes first, so that the refusal says which program was to
  // read it.
  if (!why.empty() && !role.empty()) {
    RefuseUntrusted(path, "is " + role + " that " + why + ", mode " + ModeOf(status));
  }
  RequireClosedWay(path, '"' + path + '"' + (role.empty() ? "" : ", " + role), kMostLinks);
  if (!why.empty()) RefuseUntrusted(path, why);
  return opened;
}

// What one judgement of a program's arguments has judged so far: a folder is entered once,
// whichever way leads to it, and an interpreter that many scripts name is judged once.
struct Judged {
  std::set<std::pair<dev_t, ino_t>> folders;
  std::set<std::string> interpreters;
  dev_t device = 0;  // Of the folder handed over, whose filesystem the judgement keeps to.
  // A sticky folder inside gains entries of others without a change to the folder handed over, so
  // such a folder is judged again at every launch.
  bool holds_sticky = false;
};

// How deep folders may nest inside a folder that a program is handed; a deeper one is refused,
// since its program may reach what it holds.
constexpr int kDeepestHeldFolder = 64;

void RequireTrustedProgramAt(const std::string& program, int interpreters_left,
                             const std::string& role = "", Judged* judged = nullptr, int depth = 0);

void RequireTrustedInterpreter(const std::string& program, const FileDescriptor& opened,
                               int interpreters_left, Judged* judged) {
  if (interpreters_left <= 0) return;
  const std::string interpreter = Interpreter(opened);
  if (interpreter.empty()) return;
  if (!interpreter.starts_with(Path::SepC)) RefuseRelativeInterpreter(program, interpreter);
  if (judged != nullptr && !judged->interpreters.insert(interpreter).second) return;
  RequireTrustedProgramAt(interpreter, interpreters_left - 1);
}

// The folders whose whole content a launch of this run found closed, by the count of changes then
// and their own times: the same folder is handed to many launches, and only what may have moved
// or changed it has it judged again.
class ClosedFolders {
 public:
  bool Has(const struct stat& folder) {
    const std::lock_guard lock{mutex_};
    if (changes_ != folder_changes.load()) return false;
    const auto found = folders_.find({folder.st_dev, folder.st_ino});
    return found != folders_.end() && found->second == Times(folder);
  }

  void Add(const struct stat& folder) {
    const std::lock_guard lock{mutex_};
    if (const std::uint64_t now = folder_changes.load(); changes_ != now) {
      folders_.clear();
      changes_ = now;
    }
    folders_[{folder.st_dev, folder.st_ino}] = Times(folder);
  }

 private:
  static std::pair<std::int64_t, std::int64_t> Times(const struct stat& folder) {
    return {folder.st_mtim.tv_sec * 1'000'000'000 + folder.st_mtim.tv_nsec,
            folder.st_ctim.tv_sec * 1'000'000'000 + folder.st_ctim.tv_nsec};
  }

  std::mutex mutex_;
  std::uint64_t changes_ = 0;
  std::map<std::pair<dev_t, ino_t>, std::pair<std::int64_t, std::int64_t>> folders_;
};

ClosedFolders& FoldersFoundClosed() {
  static ClosedFolders folders;
  return folders;
}

void RequireClosedFolderFor(const std::string& path, const std::string& named);

// The link `name` in `folder`, at `path`, leads to nothing yet: whoever may make its file there
// may have it run, so its way and the folder that would hold its file are judged.
void RequireClosedLeadingNowhere(const std::string& path, int folder, const char* name,
                                 const std::string& named) {
  RequireClosedWay(path, named, kMostLinks);
  char text[PATH_MAX];
  const ssize_t size = readlinkat(folder, name, text, sizeof text);
  if (size <= 0 || static_cast<std::size_t>(size) == sizeof text) return;
  const std::string target{text, static_cast<std::size_t>(size)};
  RequireClosedFolderFor(target.starts_with(Path::SepC) ? target : Join(Split(path).first, target),
                         named);
}

// Throws the refusal unless what the folder `path`, opened at `folder`, holds is closed to others
// as its program may reach it, a run-parts or an interpreter that imports from it: each entry as a
// program, a link's way and where it leads too (where it leads nowhere yet, the folder in which its
// file would be made), a script's interpreter, and a nested folder in turn. A sticky folder handed
// over, as /tmp, or one that a link leads to, is a place to make files in: what others made there
// is theirs, and is not judged. One that lies inside the folder handed over is refused where others
// may write it, as its program may load what they put there at any time after the judgement, and
// is judged as the rest where they may not. Nor is what another filesystem mounted inside holds.
void RequireClosedContent(const std::string& path, const FileDescriptor& folder,
                          const struct stat& status, const std::string& role, Judged& judged,
                          int depth, bool inside = false) {
  if ((status.st_mode & S_ISVTX) != 0) {
    if (!inside) return;
    if ((status.st_mode & S_IWOTH) != 0 ||
        ((status.st_mode & S_IWGRP) != 0 && status.st_gid != 0)) {
      RefuseUntrusted(path, "is " + role + " that other users may add files to, mode " +
                                ModeOf(status) + ", which its program may then load");
    }
    judged.holds_sticky = true;
  }
  if (depth == 0) {
    if (FoldersFoundClosed().Has(status)) return;
    judged.device = status.st_dev;
  } else if (status.st_dev != judged.device) {
    return;
  }
  if (!judged.folders.insert({status.st_dev, status.st_ino}).second) return;
  if (depth >= kDeepestHeldFolder) {
    RefuseUntrusted(path, "is " + role + " nested more than " + std::to_string(kDeepestHeldFolder) +
                              " folders deep");
  }
  FileDescriptor listing{openat(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  const std::unique_ptr<DIR, int (*)(DIR*)> entries{listing ? fdopendir(listing.Get()) : nullptr,
                                                    closedir};
  // What root cannot list, its program cannot reach by the listing either.
  if (entries == nullptr) return;
  listing.Release();
  const std::string held = depth == 0 ? "an entry of \"" + path + "\", " + role : role;
  while (const dirent* entry = readdir(entries.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string entry_path = Join(path, name);
    struct stat found;
    if (fstatat(dirfd(entries.get()), entry->d_name, &found, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(found.st_mode)) {
      if (struct stat reached; stat(entry_path.c_str(), &reached) != 0 && errno == ENOENT) {
        RequireClosedLeadingNowhere(entry_path, dirfd(entries.get()), entry->d_name,
                                    '"' + entry_path + "\", " + held);
      } else {
        RequireTrustedProgramAt(entry_path, kMostInterpreters, held, &judged, depth + 1);
      }
      continue;
    }
    const FileDescriptor opened{
        openat(dirfd(entries.get()), entry->d_name, O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    if (!opened || fstat(opened.Get(), &found) != 0) continue;
    if (const std::string why = WhyUntrusted(found, opened.Get()); !why.empty()) {
      RefuseUntrusted(entry_path, "is " + held + " that " + why + ", mode " + ModeOf(found));
    }
    if (S_ISDIR(found.st_mode)) {
      RequireClosedContent(entry_path, opened, found, held, judged, depth + 1, /*inside=*/true);
    } else if (S_ISREG(found.st_mode) && (found.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
      RequireTrustedInterpreter(entry_path, opened, kMostInterpreters, &judged);
    }
  }
  if (depth == 0 && !judged.holds_sticky) FoldersFoundClosed().Add(status);
}

// The installer's own programs, which lie beside the one running, take nothing from a folder that
// they are handed as code of their own: the process check reads only what runs, the bundle tool
// packs what it finds through this file layer, and the installer judges the programs of a media as
// it starts them (the media itself is the administrator's to keep closed, as where root runs the
// installer on it). Such a folder is judged itself, not by what it holds: a target with a folder
// of the administrator's that everyone may write is still managed.
bool IsInstallersOwn(const std::string& program) {
  char self[PATH_MAX];
  const ssize_t size = readlink("/proc/self/exe", self, sizeof self);
  if (size <= 0 || static_cast<std::size_t>(size) == sizeof self) return false;
  try {
    return Split(Absolute(program)).first ==
           Split(std::string{self, static_cast<std::size_t>(size)}).first;
  } catch (const WalkFailure&) {
    return false;
  }
}

void RequireTrustedProgramAt(const std::string& program, int interpreters_left,
                             const std::string& role, Judged* judged, int depth) {
  // The program is started by its path, and a script is read again by its path by its interpreter.
  const FileDescriptor opened = OpenClosedFile(program, role);
  // What is no regular file cannot run, and the start says so.
  if (!opened) return;
  struct stat status;
  if (fstat(opened.Get(), &status) == 0 && S_ISDIR(status.st_mode)) {
    if (judged != nullptr) RequireClosedContent(program, opened, status, role, *judged, depth);
    return;
  }
  RequireTrustedInterpreter(program, opened, interpreters_left, judged);
}

// A file that is not there yet is made by whoever may write the folder that would hold it: where
// that folder is there, it and the way to it must be closed to others, sticky or not.
void RequireClosedFolderFor(const std::string& path, const std::string& named) {
  RequireClosedWay(path, named, kMostLinks);
  const std::string folder_path = Split(Absolute(path)).first;
  const FileDescriptor folder = OpenByWalk(folder_path);
  struct stat status;
  if (!folder || fstat(folder.Get(), &status) != 0 || !S_ISDIR(status.st_mode)) return;
  if (const std::optional<std::string> open = OpenToOthers(status, folder.Get(), kRoot)) {
    RefuseUntrusted(folder_path, "is a folder of " + Owner(status.st_uid) +
                                     " that other users may write" + Noted(open) +
                                     " on the way to " + named);
  }
}

// Where execvp(3) would find the bare `name` along `search_path`, less the entries that are empty
// or relative: those lead to the working folder, which root does not choose by running there. A
// name found nowhere is looked for in the first of the folders kept, where the start then fails.
std::string FindOnSearchPath(const std::string& name, std::string_view search_path) {
  std::string first;
  for (std::size_t from = 0; from <= search_path.size();) {
    std::size_t end = search_path.find(':', from);
    if (end == std::string_view::npos) end = search_path.size();
    const std::string_view folder = search_path.substr(from, end - from);
    from = end + 1;
    if (!folder.starts_with(Path::SepC)) continue;
    std::string candidate = Join(folder, name);
    struct stat status;
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (first.empty()) first = std::move(candidate);
  }
  return first.empty() ? Join(Path::Sep, name) : first;
}

// What RequireTrustedInputs judges, `depth` folders below the folder that it was given. A folder
// that a link leads to is judged alone, `with_content` false, as it lies elsewhere, where the run
// reads nothing by a name of its own.
void RequireClosedInputs(const std::string& path, int depth, bool with_content = true) {
  const std::string named = '"' + path + '"';
  struct stat found;
  if (lstat(path.c_str(), &found) != 0 && errno == ENOENT) {
    // Whoever may write the nearest folder that is there may make the rest.
    std::string missing = path;
    for (std::string above = Split(missing).first;
         above != missing && lstat(above.c_str(), &found) != 0 && errno == ENOENT;
         above = Split(missing).first) {
      missing = above;
    }
    RequireClosedFolderFor(missing, named);
    return;
  }
  const FileDescriptor opened = OpenByWalk(path);
  struct stat status;
  if (!opened && errno == ENOENT && S_ISLNK(found.st_mode)) {
    const Resolved link = ResolveParent(path);
    if (link.Error() == 0) RequireClosedLeadingNowhere(path, link.Folder(), link.Name(), named);
    return;
  }
  if (!opened || fstat(opened.Get(), &status) != 0) return;
  if (!S_ISDIR(status.st_mode)) {
    OpenClosedFile(path);
    return;
  }
  RequireClosedWay(path, named, kMostLinks);
  if (!IsOwn(status.st_uid)) RefuseUntrusted(path, "belongs to " + Owner(status.st_uid));
  if (const std::optional<std::string> open = OpenToOthers(status, opened.Get(), kRoot)) {
    RefuseUntrusted(path, "is a folder of " + Owner(status.st_uid) + " that other users may write" +
                              Noted(open));
  }
  if (depth >= kDeepestHeldFolder) {
    RefuseUntrusted(
        path, "holds folders nested more than " + std::to_string(kDeepestHeldFolder) + " deep");
  }
  if (!with_content) return;
  FileDescriptor listing{openat(opened.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  const std::unique_ptr<DIR, int (*)(DIR*)> entries{listing ? fdopendir(listing.Get()) : nullptr,
                                                    closedir};
  if (entries == nullptr) return;
  listing.Release();
  std::vector<std::pair<std::string, bool>> names;  // And whether it is a link.
  while (const dirent* entry = readdir(entries.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat entry_status;
    names.emplace_back(name, fstatat(dirfd(entries.get()), entry->d_name, &entry_status,
                                     AT_SYMLINK_NOFOLLOW) != 0 ||
                                 S_ISLNK(entry_status.st_mode));
  }
  for (const auto& [name, is_link] : names) {
    RequireClosedInputs(Join(path, name), depth + 1, !is_link);
  }
}

}  // namespace

std::string RequireTrustedProgram(const std::string& program,
                                  const std::optional<std::string>& search_path) {
  if (!GuardsPaths()) return program;
  // As execvp(3), which searches this list when PATH is not set.
  const std::string started =
      program.find(Path::SepC) != std::string::npos
          ? program
          : FindOnSearchPath(program, search_path.value_or("/bin:/usr/bin"));
  RequireTrustedProgramAt(started, kMostInterpreters);
  return started;
}

void RequireTrustedArguments(const std::string& program,
                             const std::vector<std::string>& arguments) {
  if (!GuardsPaths()) return;
  char here[PATH_MAX];
  const std::string folder = getcwd(here, sizeof here) != nullptr ? here : "";
  const std::string role = "an argument of \"" + program + '"';
  Judged judged;
  Judged* const held = IsInstallersOwn(program) ? nullptr : &judged;
  for (const std::string& word : FileWords(arguments, folder)) {
    const std::optional<std::string> path = NamedPath(word, folder);
    if (!path) continue;
    const std::string named = Path::TidySeparators(*path);
    struct stat status;
    if (stat(named.c_str(), &status) != 0 && errno == ENOENT) {
      RequireClosedFolderFor(named, '"' + named + "\", " + role);
    } else {
      RequireTrustedProgramAt(named, kMostInterpreters, role, held);
    }
  }
}

void RequireTrustedInput(const std::string& path) {
  if (GuardsPaths()) OpenClosedFile(path);
}

void RequireTrustedInputs(const std::string& path) {
  if (GuardsPaths()) RequireClosedInputs(Absolute(path), 0);
}

void RequireFileForSecret(const struct stat& status, const std::string& path) {
  if (!GuardsPaths()) return;
  const auto refuse = [&](const std::string& why) {
    throw ZORInsRefusal{"\"" + path + "\" " + why + " and would receive a password. Set " +
                        kAllowUntrustedSwitch + "=1 to allow it."};
  };
  if (!IsOwn(status.st_uid)) refuse("belongs to " + Owner(status.st_uid));
  const mode_t readers = S_IRWXO | (status.st_gid == getegid() ? S_IRWXG : 0);
  if ((status.st_mode & readers) != 0) refuse("may be read by other users");
}

void RefuseUntrusted(const std::string& path, const std::string& why) {
  throw ZORInsRefusal{"\"" + path + "\" " + why +
                      ", so another user could steer root through it. Set " +
                      kAllowUntrustedSwitch + "=1 to allow it."};
}

}  // namespace ZORInsIO
