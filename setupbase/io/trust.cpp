#include "setupbase/io/trust.h"

#include <endian.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "setupbase/io/environment.h"

namespace ZORInsIO {
namespace {

constexpr uid_t kRoot = 0;
constexpr gid_t kRootGroup = 0;

// The system's form of an access list: a version word, then entries of a tag, the permissions and
// the id of a user or group, all little-endian.
constexpr std::uint32_t kAccessListVersion = 2;
constexpr std::size_t kEntrySize = 8;
enum AccessListTag : std::uint16_t {
  kNamedUser = 0x02,
  kOwningGroup = 0x04,
  kNamedGroup = 0x08,
  kMask = 0x10,
};
constexpr std::uint16_t kWrite = 2;
constexpr char kAccessList[] = "system.posix_acl_access";

// "the KIND NAME (ID)" for a message, or "the KIND ID" where the system's database, which
// `look_up` reads as getpwuid_r and getgrgid_r do, knows no name.
template <typename Entry, typename Id, typename LookUp, typename NameOf>
std::string DescribeEntry(const char* kind, Id id, LookUp look_up, NameOf name_of) {
  char buffer[4096];
  Entry entry;
  Entry* found = nullptr;
  const std::string described = std::string{"the "} + kind + ' ';
  if (look_up(id, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return described + name_of(*found) + " (" + std::to_string(id) + ')';
  }
  return described + std::to_string(id);
}

std::string DescribeGroup(gid_t group) {
  return DescribeEntry<struct group>("group", group, getgrgid_r,
                                     [](const struct group& found) { return found.gr_name; });
}

// Whom the access list `list` lets write besides the owner, root, root's group and the running
// user, as a note; empty when nobody.
std::string WritersIn(std::string_view list, const struct stat& status) {
  const auto word = [&](std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    std::memcpy(&value, list.data() + at, size);
    return size == 2 ? le16toh(static_cast<std::uint16_t>(value)) : le32toh(value);
  };
  if (list.size() < 4 || (list.size() - 4) % kEntrySize != 0 || word(0, 4) != kAccessListVersion) {
    return "it has an access list of a form the installer does not know";
  }
  bool mask_writes = true;
  for (std::size_t at = 4; at < list.size(); at += kEntrySize) {
    if (word(at, 2) == kMask) mask_writes = (word(at + 2, 2) & kWrite) != 0;
  }
  if (!mask_writes) return "";
  for (std::size_t at = 4; at < list.size(); at += kEntrySize) {
    if ((word(at + 2, 2) & kWrite) == 0) continue;
    const std::uint32_t id = word(at + 4, 4);
    switch (word(at, 2)) {
      case kNamedUser:
        if (id != kRoot && id != RunningUser()) {
          return "its access list lets " + DescribeUser(id) + " write it";
        }
        break;
      case kNamedGroup:
        if (id != kRootGroup) return "its access list lets " + DescribeGroup(id) + " write it";
        break;
      case kOwningGroup:
        if (status.st_gid != kRootGroup) {
          return "its access list lets " + DescribeGroup(status.st_gid) + " write it";
        }
        break;
      default:
        break;
    }
  }
  return "";
}

// The access list that `read` gives, or why none could be read: the system's way of saying that
// the entry has none (or that its file system keeps none) counts as none.
template <typename Read>
std::string WritersInListRead(const struct stat& status, Read read) {
  std::string list(256, '\0');
  ssize_t size = read(list.data(), list.size());
  if (size < 0 && errno == ERANGE && (size = read(nullptr, 0)) >= 0) {
    list.resize(static_cast<std::size_t>(size));
    size = read(list.data(), list.size());
  }
  if (size < 0) {
    if (errno == ENODATA || errno == ENOTSUP) return "";
    return std::string{"its access list cannot be read ("} + std::strerror(errno) + ")";
  }
  list.resize(static_cast<std::size_t>(size));
  return WritersIn(list, status);
}

// Root's group counts as root's own: a root whose umask lets the group write must not be shut out
// of its own records. Only an access list can grant group-class write to others than the owning
// group, and then the mode's group bits show its mask: so `writers` reads it only then.
template <typename Writers>
std::optional<std::string> WritableByOthers(const struct stat& status, Writers writers) {
  if (S_ISLNK(status.st_mode)) return std::nullopt;
  if ((status.st_mode & S_IWOTH) != 0 ||
      ((status.st_mode & S_IWGRP) != 0 && status.st_gid != kRootGroup)) {
    return std::string{};
  }
  if ((status.st_mode & S_IWGRP) == 0) return std::nullopt;
  std::string note = writers();
  if (note.empty()) return std::nullopt;
  return note;
}

std::string WhyUntrustedGiven(const struct stat& status,
                              const std::optional<std::string>& writable) {
  const uid_t user = RunningUser();
  if (status.st_uid != user && status.st_uid != kRoot) {
    return "belongs to " + DescribeUser(status.st_uid);
  }
  const bool sticky_folder = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
  if (writable && !(sticky_folder && status.st_uid == kRoot)) {
    return "may be changed by other users" + (writable->empty() ? "" : " (" + *writable + ")");
  }
  return "";
}

std::string Described(const std::filesystem::path& path, const std::string& why) {
  return "\"" + path.string() + "\" " + why;
}

// Why the folder where `path` leads, or a folder above that one, may not be relied on; empty
// otherwise. A link to root's folder is fine.
std::string WhyFoldersUpFrom(const std::filesystem::path& path) {
  std::error_code failed;
  for (std::filesystem::path folder = std::filesystem::canonical(path, failed); !failed;
       folder = folder.parent_path()) {
    struct stat status;
    if (stat(folder.c_str(), &status) != 0) return "";
    if (std::string why = WhyUntrusted(status, folder.string()); !why.empty()) {
      return Described(folder, why);
    }
    if (folder == folder.root_path()) return "";
  }
  return "";
}

// What RunningUser and AllowsUntrusted give, once read: eight bytes, aligned as such, so that its
// atomic takes no lock and no library.
struct alignas(8) RunningUserFacts {
  uid_t user = 0;
  bool allows_untrusted = false;
  bool known = false;
};

std::atomic<RunningUserFacts> running_user{};

RunningUserFacts ReadRunningUser() {
  RunningUserFacts facts = running_user.load(std::memory_order_relaxed);
  if (!facts.known) {
    facts = {.user = geteuid(),
             .allows_untrusted = !ZORInsEnv::GetEnv(kAllowUntrustedSwitch).empty(),
             .known = true};
    running_user.store(facts, std::memory_order_relaxed);
  }
  return facts;
}

}  // namespace

uid_t RunningUser() { return ReadRunningUser().user; }

bool AllowsUntrusted() { return ReadRunningUser().allows_untrusted; }

void ForgetRunningUser() { running_user.store({}, std::memory_order_relaxed); }

std::string DescribeUser(uid_t user) {
  return DescribeEntry<struct passwd>("user", user, getpwuid_r,
                                      [](const struct passwd& found) { return found.pw_name; });
}

std::optional<std::string> WhyWritableByOthers(const struct stat& status, int entry) {
  return WritableByOthers(status, [&] {
    return WritersInListRead(status, [&](char* list, std::size_t size) {
      const ssize_t read = fgetxattr(entry, kAccessList, list, size);
      if (read >= 0 || errno != EBADF) return read;
      // A descriptor opened with O_PATH gives no attributes; what it stands for does.
      const std::string opened = "/proc/self/fd/" + std::to_string(entry);
      return getxattr(opened.c_str(), kAccessList, list, size);
    });
  });
}

std::optional<std::string> WhyWritableByOthers(const struct stat& status, const std::string& path) {
  return WritableByOthers(status, [&] {
    return WritersInListRead(status, [&](char* list, std::size_t size) {
      return lgetxattr(path.c_str(), kAccessList, list, size);
    });
  });
}

bool DropInheritedWriters(int made, mode_t mode) {
  if ((mode & S_IWGRP) == 0 || RunningUser() != kRoot || AllowsUntrusted()) return true;
  struct stat status;
  if (fstat(made, &status) != 0) return false;
  const std::optional<std::string> writable = WhyWritableByOthers(status, made);
  if (!writable || writable->empty()) return true;
  return fremovexattr(made, kAccessList) == 0 || errno == ENODATA;
}

std::string WhyUntrusted(const struct stat& status, int entry) {
  if (status.st_uid != RunningUser() && status.st_uid != kRoot) {
    return WhyUntrustedGiven(status, {});
  }
  return WhyUntrustedGiven(status, WhyWritableByOthers(status, entry));
}

std::string WhyUntrusted(const struct stat& status, const std::string& path) {
  if (status.st_uid != RunningUser() && status.st_uid != kRoot) {
    return WhyUntrustedGiven(status, {});
  }
  return WhyUntrustedGiven(status, WhyWritableByOthers(status, path));
}

std::string WhyRootMayNotTrust(const std::string& path) {
  if (RunningUser() != kRoot || AllowsUntrusted() || path.empty()) return "";
  std::error_code failed;
  const std::filesystem::path given = std::filesystem::absolute(path, failed);
  if (failed) return "";
  // Each entry on the way as the system passes it, so that a link that another user may replace,
  // or that lies in a folder where they may replace it, cannot lead elsewhere after the check.
  std::filesystem::path passed;
  for (const std::filesystem::path& part : given) {
    passed /= part;
    struct stat status;
    if (lstat(passed.c_str(), &status) != 0) break;
    if (std::string why = WhyUntrusted(status, passed.string()); !why.empty()) {
      return Described(passed, why);
    }
    if (S_ISLNK(status.st_mode)) {
      if (std::string why = WhyFoldersUpFrom(passed); !why.empty()) return why;
    }
  }
  std::filesystem::path entry = given.lexically_normal();
  while (!std::filesystem::exists(entry, failed) && entry != entry.root_path()) {
    entry = entry.parent_path();
  }
  return WhyFoldersUpFrom(entry);
}

std::string WhyRootMayNotTrustBelowTrusted(const std::string& path) {
  if (RunningUser() != kRoot || AllowsUntrusted() || path.empty()) return "";
  std::error_code failed;
  const std::filesystem::path given = std::filesystem::absolute(path, failed);
  struct stat status;
  if (failed || given != given.lexically_normal() || lstat(given.c_str(), &status) != 0 ||
      S_ISLNK(status.st_mode)) {
    return WhyRootMayNotTrust(path);
  }
  // The way to the folder and where it leads were judged, and this entry leads where its name says.
  if (std::string why = WhyUntrusted(status, given.string()); !why.empty()) {
    return Described(given, why);
  }
  return "";
}

std::string WhyRootMayNotTrustTree(const std::string& path) {
  if (std::string why = WhyRootMayNotTrust(path); !why.empty()) return why;
  if (RunningUser() != kRoot || AllowsUntrusted()) return "";
  std::error_code failed;
  for (std::filesystem::recursive_directory_iterator entry{path, failed}, end;
       !failed && entry != end; entry.increment(failed)) {
    struct stat status;
    if (lstat(entry->path().c_str(), &status) != 0) continue;
    if (std::string why = WhyUntrusted(status, entry->path().string()); !why.empty()) {
      return Described(entry->path(), why);
    }
  }
  return "";
}

}  // namespace ZORInsIO
