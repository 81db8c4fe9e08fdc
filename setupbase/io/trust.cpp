#include "setupbase/io/trust.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <system_error>

#include "setupbase/io/environment.h"

namespace ZORInsIO {
namespace {

constexpr uid_t kRoot = 0;
constexpr gid_t kRootGroup = 0;

// Root's group counts as root's own: a root whose umask lets the group write must not be shut out
// of its own records.
bool IsWritableByOthers(const struct stat& status) {
  // The mode of a link means nothing: what counts is the folder that holds it.
  if (S_ISLNK(status.st_mode)) return false;
  return (status.st_mode & S_IWOTH) != 0 ||
         ((status.st_mode & S_IWGRP) != 0 && status.st_gid != kRootGroup);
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
    if (std::string why = WhyUntrusted(status); !why.empty()) return Described(folder, why);
    if (folder == folder.root_path()) return "";
  }
  return "";
}

// What RunningUser and AllowsUntrusted give, once read.
struct RunningUserFacts {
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
  char buffer[1024];
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return "the user " + std::string{found->pw_name} + " (" + std::to_string(user) + ')';
  }
  return "the user " + std::to_string(user);
}

std::string WhyUntrusted(const struct stat& status) {
  const uid_t user = RunningUser();
  if (status.st_uid != user && status.st_uid != kRoot) {
    return "belongs to " + DescribeUser(status.st_uid);
  }
  const bool sticky_folder = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
  if (IsWritableByOthers(status) && !(sticky_folder && status.st_uid == kRoot)) {
    return "may be changed by other users";
  }
  return "";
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
    if (std::string why = WhyUntrusted(status); !why.empty()) return Described(passed, why);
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

std::string WhyRootMayNotTrustTree(const std::string& path) {
  if (std::string why = WhyRootMayNotTrust(path); !why.empty()) return why;
  if (RunningUser() != kRoot || AllowsUntrusted()) return "";
  std::error_code failed;
  for (std::filesystem::recursive_directory_iterator entry{path, failed}, end;
       !failed && entry != end; entry.increment(failed)) {
    struct stat status;
    if (lstat(entry->path().c_str(), &status) != 0) continue;
    if (std::string why = WhyUntrusted(status); !why.empty()) return Described(entry->path(), why);
  }
  return "";
}

}  // namespace ZORInsIO
