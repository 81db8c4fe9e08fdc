#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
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

// The line that names a file's damage, or nothing when it is as it was installed or not checked.
using Finding = std::optional<std::string>;

std::string DescribeUnreadable(const std::string& path) {
  return "Cannot open file \"" + path + '"';
}

// Runs on a worker: touches nothing but the file.
Finding DescribeDamage(const std::string& path, const std::string& installed_hash,
                       const std::stop_token& stop) {
  // One buffer for all the files that a worker reads.
  thread_local FileHasher hasher;
  const std::optional<std::string> hash = hasher.Hash(path, stop);
  if (hash == installed_hash) return std::nullopt;
  if (hash) return "File \"" + path + "\" has been modified after the installation.";
  if (ZORInsIO::Exists(path)) return DescribeUnreadable(path);
  return "File \"" + path + "\" does not exist.";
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
    if (file.doNotCheck || file.inBundle) return work_.AddResult(std::nullopt);
    std::optional<ZORInsIO::Path> resolved;
    try {
      resolved = folders_.Resolve(file.target, file.dest);
    } catch (...) {
      // Thrown in its turn, after the findings of the records before it.
      return work_.AddFailure(std::current_exception());
    }
    if (!resolved) return work_.AddResult(DescribeUnreadable(file.dest));
    work_.Add([path = resolved->GetPath(), &hash = file.hash](std::stop_token stop) {
      return DescribeDamage(path, hash, stop);
    });
  }

  // False when the administrator has asked to leave.
  bool ReportOldest() {
    if (ZORInsAction::IsExitInstallerRequested()) return false;
    if (++reported_ % step_size_ == 0) ZORInsAction::AddDuration(1);
    if (const Finding damage = work_.Take()) outcome_.FailWithLine(*damage);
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
