#include "engine/core/logs/run_logs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <utility>

#include "engine/core/environment.h"
#include "engine/core/xml_access.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/trust.h"
#include "setupbase/io/whole_file.h"

namespace {

using ZORInsIO::Path;

// Logs hold what the run was told and did, the environment included: they are the user's alone.
constexpr mode_t kFolderMode = 0700;
constexpr std::size_t kTraceDigits = 4;

enum class Switch {
  kNone,     // The file is always written.
  kAnyText,  // The file is written when the variable is not empty.
  kLetters,  // 'f' asks for the file, 'c' for an echo on the console.
};

// In the order of ZORInsLoggers::Type.
constexpr struct {
  const char* file_name;
  const char* variable;
  Switch kind;
  bool copy_to_everything;
} kLogs[] = {
    {"Everything.log", "ZORAdmInstDebugEverything", Switch::kAnyText, false},
    {"Actions.log", "ZORAdmInstDebugAction", Switch::kLetters, true},
    {"Env.log", "ZORAdmInstDebugEnv", Switch::kLetters, false},
    {"Errors.log", "ZORAdmInstDebugError", Switch::kAnyText, true},
    {"Journal.log", "", Switch::kNone, false},
};

// What the switch asks for, in the letters of Switch::kLetters.
std::string ReadSwitch(const char* variable, Switch kind) {
  if (kind == Switch::kNone) return "f";
  if (IsSwitchOn("ZORAdmInstDebugNoLogs") || !IsSwitchOn(variable)) return "";
  return kind == Switch::kAnyText ? "f" : ZORInsEnv::GetEnv(variable);
}

// Creates `wanted`, or else the first of "<wanted>_2", "<wanted>_3" and so on that is free. Only
// mkdir decides, so two runs never share a folder, and nobody can slip one in under /tmp.
Path CreateNewFolder(const Path& wanted) {
  if (const Path parent = wanted.GetParent(); !parent.IsEmpty()) {
    ZORInsIO::CreateDir(parent.GetPath());
  }
  std::string folder = wanted.GetPath();
  for (int number = 2; mkdir(folder.c_str(), kFolderMode) != 0; ++number) {
    if (errno != EEXIST) ZORInsIO::ThrowLastError("Cannot create the log folder ", folder);
    folder = wanted.GetPath() + '_' + std::to_string(number);
  }
  return Path{folder};
}

void DeleteIfPossible(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// The new folder that holds the copy; empty, with nothing left behind and the reason in `failure`,
// when the copy failed.
Path CopyToNewFolder(const Path& source, const Path& wanted, std::string& failure) {
  Path target;
  try {
    target = CreateNewFolder(wanted);
    ZORInsIO::Copy(source.GetPath(), target.GetPath());
    return target;
  } catch (const std::runtime_error& error) {
    failure = error.what();
    if (!target.IsEmpty()) DeleteIfPossible(target.GetPath());
    return {};
  }
}

bool IsSameFile(const std::string& one, const std::string& other) {
  std::error_code missing;
  return std::filesystem::equivalent(one, other, missing);
}

// The logs, which hold the environment, and a launched media's answers are made there by their
// names: root makes them only where no other user could move its folder aside for a link of hers.
Path TrustedTempFolder() {
  const std::string folder = GetTempFolder();
  if (const std::string why = ZORInsIO::WhyRootMayNotTrust(folder); !why.empty()) {
    throw std::runtime_error{
        "Root keeps its logs only in a folder that no other user may change, "
        "and TEMP=" +
        folder + " is not one: " + why + ". Set TEMP to such a folder, /tmp for example, or " +
        ZORInsIO::kAllowUntrustedSwitch + "=1."};
  }
  return Path{folder};
}

}  // namespace

RunLogs::RunLogs(std::string creation_time)
    : creation_time_(std::move(creation_time)),
      folder_(CreateNewFolder(TrustedTempFolder() + ("ZOR_" + creation_time_))) {
  ZORInsIO::CreateDir(GetTempDirectory().GetPath());
  for (const auto& log : kLogs) {
    const std::string letters = ReadSwitch(log.variable, log.kind);
    const auto asks_for = [&](char letter) { return letters.find(letter) != letters.npos; };
    logs_.push_back({ZORInsLoggerFile{asks_for('f') ? log.file_name : ""}, asks_for('c'),
                     log.copy_to_everything});
    logs_.back().file.Open(folder_, /*append=*/true);
  }
}

bool RunLogs::IsEnabled(Type type) const {
  const Container& log = Get(type);
  return log.copy_to_everything || log.echo || !log.file.GetName().empty();
}

bool RunLogs::WriteLine(Type type, const std::string& line) const {
  const Container& log = Get(type);
  const bool written = log.file.WriteLine(line);
  const int error = errno;
  if (log.echo) std::cout << line << std::endl;
  if (log.copy_to_everything) std::ignore = Get(Type::Everything).file.WriteLine(line);
  errno = error;
  return written;
}

std::string RunLogs::NextTraceNumber() {
  std::string number = std::to_string(++last_trace_number_);
  if (number.size() < kTraceDigits) number.insert(0, kTraceDigits - number.size(), '0');
  return number;
}

RunLogs::LogId RunLogs::AddProcessLog(const std::string& file_name) {
  process_logs_.emplace_back(file_name).Open(folder_, /*append=*/true);
  return LogId{process_logs_.size() - 1};
}

ZORInsLoggerFile* RunLogs::FindProcessLog(LogId id) {
  const auto index = static_cast<std::size_t>(id);
  return index < process_logs_.size() ? &process_logs_[index] : nullptr;
}

RunLogs::~RunLogs() {
  if (!was_moved_) DeleteIfPossible(folder_.GetPath());
}

std::string RunLogs::MoveFolder(const Path& wanted) {
  if (wanted.IsEmpty()) return {};
  was_moved_ = true;
  std::string failure;
  const Path target = CopyToNewFolder(folder_, wanted, failure);
  if (target.IsEmpty()) return failure;

  // A log that was moved out on its own stays there: the journal must not be split.
  for (Container& log : logs_) {
    if (log.file.IsIn(folder_)) log.file.Open(target, /*append=*/true);
  }
  for (ZORInsLoggerFile& log : process_logs_) log.Open(target, /*append=*/false);
  DeleteIfPossible(std::exchange(folder_, target).GetPath());
  return {};
}

std::string RunLogs::MoveLog(Type type, const Path& folder, bool keep_source) {
  ZORInsLoggerFile& file = logs_[static_cast<int>(type)].file;
  std::string source = file.GetPath();
  const std::string target = (folder + file.GetName()).GetPath();
  if (source.empty() || IsSameFile(source, target)) return {};

  ZORInsIO::CreateDir(folder.GetPath());
  const auto content = ZORInsIO::ReadWholeFile(source);
  if (!content) ZORInsIO::ThrowLastError("Cannot read ", source);
  if (std::string failure;
      !ZORInsIO::ReplaceFile(target, *content, ZORInsIO::kPrivateMode, &failure)) {
    throw std::runtime_error{DescribeUnwrittenFile(target, failure)};
  }
  file.Open(folder, /*append=*/true);
  if (keep_source) return source;
  DeleteIfPossible(source);
  return {};
}
