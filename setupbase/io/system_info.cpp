#include "setupbase/io/system_info.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <system_error>

#include "setupbase/io/path.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/strings.h"

namespace ZORInsSys {
namespace {

std::vector<std::string> ReadArguments() {
  const std::string record = ZORInsIO::ReadWholeFile("/proc/self/cmdline").value_or("");
  std::vector<std::string> arguments = ZORInsString::Split(record, '\0', /*keep_empty=*/true);
  // The zero byte ends each argument rather than separating two.
  if (!arguments.empty()) arguments.pop_back();
  return arguments;
}

std::string ReadExecutablePath() {
  std::array<char, PATH_MAX> path;
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  return length > 0 ? std::string(path.data(), length) : "";
}

// The first answer of `Read` is kept; while there was none, every call asks again.
template <auto Read>
auto Cached() {
  static const auto first = Read();
  return first.empty() ? Read() : first;
}

}  // namespace

std::string GetErrnoMessage(int error_number) {
  return std::generic_category().message(error_number);
}

bool IsAdmin() {
  static const bool is_admin = getuid() == 0;
  return is_admin;
}

std::string GetHostname() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  return gethostname(name.data(), name.size()) == 0 ? name.data() : "";
}

std::string GetUsername() {
  constexpr std::size_t kRoomForEntry = 16 * 1024;
  std::array<char, kRoomForEntry> texts;
  passwd entry;
  passwd* found = nullptr;
  getpwuid_r(geteuid(), &entry, texts.data(), texts.size(), &found);
  return found != nullptr ? found->pw_name : "";
}

std::vector<std::string> GetEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

std::vector<std::string> GetArguments() { return Cached<ReadArguments>(); }

std::string GetExecutablePath() { return Cached<ReadExecutablePath>(); }

std::string GetExecutableDirPath() {
  return ZORInsIO::Path{GetExecutablePath()}.GetParent().GetPath();
}

}  // namespace ZORInsSys
