#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/actions/files/file_hash.h"
#include "engine/actions/files/installed_files.h"
#include "engine/actions/files/target_folders.h"
#include "engine/config-actions/management/operations.h"
#include "engine/config-actions/management/outcome.h"
#include "engine/core/environment.h"
#include "engine/core/ordered_work.h"
#include "setupbase/io/file_system.h"

namespace {

constexpr std::size_t kProgressSteps = 100;
// A finding is small, and the more files the workers have in hand, the less a large one that
// they hash holds up the others.
constexpr std::size_t kFindingsPerWorker = 1024;

// The lines that name a file's damage; none when it is as it was installed or not checked.
using Finding = std::vector<std::string>;

constexpr struct {
  mode_t bit;
  const char* name;
} kSpecialBits[] = {{S_ISUID, "set-user-ID"}, {S_ISGID, "set-group-ID"}, {S_ISVTX, "sticky"}};

std::string DescribeUnreadable(const std::string& path) {
  return "Cannot open file \"" + path + '"';
}

std::string OctalOf(mode_t mode) {
  std::ostringstream text;
  text << std::oct << mode;
  return text.str();
}

// Names the set-id and sticky bits that were added or removed, as they matter most.
std::string DescribeModeChange(const std::string& path, mode_t found, mode_t installed) {
  std::string line = "File \"" + path + "\" has mode " + OctalOf(found) + ", where " +
                     OctalOf(installed) + " was installed";
  std::string changes;
  for (const auto& [bit, name] : kSpecialBits) {
    if ((found & bit) == (installed & bit)) continue;
    changes += (changes.empty() ? "" : ", ") + std::string{name} +
               ((found & bit) != 0 ? " added" : " removed");
  }
  if (!changes.empty()) line += " (" + changes + ")";
  return line + ".";
}

// Runs on a worker: touches nothing but the file.
Finding DescribeDamage(const std::string& path, const InstalledFile& installed,
                       const std::stop_token& stop) {
  // One buffer for all the files that a worker reads.
  thread_local FileHasher hasher;
  mode_t mode = 0;
  const std::optional<std::string> hash = hasher.Hash(path, mode, stop);
  if (!hash) {
    if (ZORInsIO::Exists(path)) return {DescribeUnreadable(path)};
    return {"File \"" + path + "\" does not exist."};
  }
  Finding finding;
  if (hash != installed.hash)
    finding.push_back("File \"" + path + "\" has been modified after the installation.");
  if (mode != installed.permissions)
    finding.push_back(DescribeModeChange(path, mode, installed.permissions));
  return finding;
}

// Hashes the files on workers while the engine thread names them, and reports in the order of
// the records, so that the lines and the progress are those of a check on one thread.
class IntegrityCheck {
 public:
  explicit IntegrityCheck(const ZORInsAction& action)
      : installed_{InstalledFilesContainer::GetInstance(action)},
        outcome_{action},
        folders_{action},
        workers_{GetWorkerCount()},
        work_{workers_, workers_ * kFindingsPerWorker},
        step_size_{std::max<std::size_t>(installed_.size() / kProgressSteps, 1)} {}

  void Run() {
    // The files are partly those of either level.
    if (ZORInsAction::SoftwareMgtIsRollbackInterrupted()) return Refuse(".RollbackInterrupted");
    if (const std::string level = ZORInsAction::SoftwareMgtGetUnfinishedUpgradeLevel();
        !level.empty()) {
      return Refuse(".UnfinishedUpgrade", {level});
    }
    if (!installed_.IsComplete()) outcome_.Fail(".FileListUnreadable");
    for (const auto& [key, file] : installed_) {
      if (!work_.HasRoom() && !ReportOldest()) return;
      Plan(file);
    }
    while (!work_.empty())
      if (!ReportOldest()) return;

    if (outcome_.HasFailed()) {
      ManagementOutcome::CloseLogSection("End of Check Integrity");
      // Scripts judge a check by its exit code.
      ZORInsAction::MarkRunFailed();
    } else {
      outcome_.Tell(".NoErrors");
    }
  }

 private:
  void Refuse(const std::string& key, const std::vector<std::string>& parameters = {}) {
    outcome_.Fail(key, parameters);
    ZORInsAction::MarkRunFailed();
  }

  void Plan(const InstalledFile& file) {
    if (file.doNotCheck || file.inBundle) return work_.AddResult({});
    std::optional<ZORInsIO::Path> resolved;
    try {
      resolved = folders_.Resolve(file.target, file.dest);
    } catch (...) {
      // Thrown in its turn, after the findings of the records before it.
      return work_.AddFailure(std::current_exception());
    }
    if (!resolved) return work_.AddResult({DescribeUnreadable(file.dest)});
    work_.Add([path = resolved->GetPath(), &file](std::stop_token stop) {
      return DescribeDamage(path, file, stop);
    });
  }

  // False when the administrator has asked to leave.
  bool ReportOldest() {
    if (ZORInsAction::IsExitInstallerRequested()) return false;
    if (++reported_ % step_size_ == 0) ZORInsAction::AddDuration(1);
    for (const std::string& line : work_.Take()) outcome_.FailWithLine(line);
    return true;
  }

  const InstalledFilesContainer& installed_;
  ManagementOutcome outcome_;
  TargetFolders folders_;
  unsigned workers_;
  OrderedWork<Finding> work_;
  std::size_t step_size_;
  std::size_t reported_ = 0;
};

}  // namespace

void CheckIntegrity(const ZORInsAction& action) { IntegrityCheck{action}.Run(); }
