#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "engine/actions/action.h"
#include "engine/actions/files/file_hash.h"
#include "engine/actions/files/installed_files.h"
#include "engine/actions/files/target_folders.h"
#include "engine/config-actions/management/operations.h"
#include "engine/config-actions/management/outcome.h"
#include "setupbase/io/file_system.h"

namespace {

constexpr std::size_t kProgressSteps = 100;

class FileChecker {
 public:
  explicit FileChecker(const ZORInsAction& action) : folders_{action} {}

  // Nothing when the file is as it was installed.
  std::optional<std::string> DescribeDamage(const InstalledFile& file) {
    const std::optional<ZORInsIO::Path> resolved = folders_.Resolve(file.target, file.dest);
    if (!resolved) return DescribeUnreadable(file.dest);
    const std::string& path = resolved->GetPath();
    const std::optional<std::string> hash = hasher_.Hash(path);
    if (hash == file.hash) return std::nullopt;
    if (hash) return "File \"" + path + "\" has been modified after the installation.";
    if (ZORInsIO::Exists(path)) return DescribeUnreadable(path);
    return "File \"" + path + "\" does not exist.";
  }

 private:
  static std::string DescribeUnreadable(const std::string& path) {
    return "Cannot open file \"" + path + '"';
  }

  TargetFolders folders_;
  FileHasher hasher_;
};

}  // namespace

void CheckIntegrity(const ZORInsAction& action) {
  ManagementOutcome outcome{action};
  // The files are partly those of either level.
  if (ZORInsAction::SoftwareMgtIsRollbackInterrupted()) {
    outcome.Fail(".RollbackInterrupted");
    ZORInsAction::MarkRunFailed();
    return;
  }
  if (const std::string level = ZORInsAction::SoftwareMgtGetUnfinishedUpgradeLevel();
      !level.empty()) {
    outcome.Fail(".UnfinishedUpgrade", {level});
    ZORInsAction::MarkRunFailed();
    return;
  }
  const InstalledFilesContainer& installed = InstalledFilesContainer::GetInstance(action);
  if (!installed.IsComplete()) outcome.Fail(".FileListUnreadable");

  FileChecker checker{action};
  const std::size_t step_size = std::max<std::size_t>(installed.size() / kProgressSteps, 1);
  std::size_t count = 0;
  for (const auto& [key, file] : installed) {
    if (ZORInsAction::IsExitInstallerRequested()) return;
    if (++count % step_size == 0) ZORInsAction::AddDuration(1);
    if (file.doNotCheck || file.inBundle) continue;
    if (const auto damage = checker.DescribeDamage(file)) outcome.FailWithLine(*damage);
  }

  if (outcome.HasFailed()) {
    ManagementOutcome::CloseLogSection("End of Check Integrity");
    // Scripts judge a check by its exit code.
    ZORInsAction::MarkRunFailed();
  } else {
    outcome.Tell(".NoErrors");
  }
}
