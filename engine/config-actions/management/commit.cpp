#include <exception>
#include <fstream>
#include <string>

#include "engine/actions/action.h"
#include "engine/actions/files/target_folders.h"
#include "engine/config-actions/management/level_entries.h"
#include "engine/config-actions/management/operations.h"
#include "engine/config-actions/management/outcome.h"
#include "engine/core/flag_text.h"
#include "engine/core/xml_access.h"
#include "engine/media/layout.h"
#include "engine/variables/reserved_names.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/text/streams.h"
#include "setupbase/xml/parser.h"

namespace {

using ZORInsIO::Path;

// Shares of the progress, in percent.
constexpr int kSmallStepShare = 10;
constexpr int kBackupsShare = 50;
constexpr int kDescriptionsShare = 20;

// False when the file cannot be read or replaced; throws when it is not well-formed.
bool SetRecordRootAttribute(const std::string& path, const char* name, const std::string& value) {
  std::ifstream input = ZORInsIO::GetInputFileStream(path);
  if (!input) return false;
  const auto root = XML::Parser{input}.Parse()->GetRootElement();
  if (!root) return true;
  root->SetAttribute(name, value);
  return ReplaceXMLFile(path, *root);
}

class Commit {
 public:
  Commit(const ZORInsAction& action, const std::string& level)
      : outcome_{action}, folders_{action}, level_{level} {}

  void Run() {
    const Path install_data = folders_.Require(kTargetPathVariable, kInstallDataFolder);
    const std::string backups = folders_.BackupFolder().GetPath();
    ZORInsAction::AddDuration(kSmallStepShare);
    if (!ZORInsIO::Exists(backups)) return outcome_.Tell(".NoBackupDir");

    Discard(backups);
    ZORInsAction::AddDuration(kBackupsShare);
    for (const LevelEntry& folder : ListLevelFolders(install_data)) {
      if (folder.level < level_) Discard(folder.path);
    }
    ZORInsAction::AddDuration(kDescriptionsShare);
    for (const LevelEntry& record : ListLevelRecords(install_data)) {
      if (record.level < level_) MarkSuperseded(record);
    }
    ZORInsAction::AddDuration(kSmallStepShare);
    MarkCommitted((install_data + kInstalledComponentsFile).GetPath());
    ZORInsAction::AddDuration(kSmallStepShare);

    if (outcome_.HasFailed()) ZORInsAction::MarkRunFailed();
    outcome_.Tell(outcome_.HasFailed() ? ".CommitIncomplete" : ".CommitOK");
  }

 private:
  void Discard(const std::string& folder) {
    try {
      ZORInsIO::Delete(folder);
    } catch (const std::exception& error) {
      outcome_.FailWithLine(ReasonOf(error));
    }
  }

  // Only a complete level is offered as the end of a rollback.
  void MarkSuperseded(const LevelEntry& record) {
    try {
      if (SetRecordRootAttribute(record.path, "complete", FlagText(false))) return;
    } catch (const std::exception& error) {
      outcome_.LogFailure(ReasonOf(error));
    }
    outcome_.FailWithLine("Failed to open " + record.name);
  }

  void MarkCommitted(const std::string& components_file) {
    if (SetRecordRootAttribute(components_file, "committed", level_.GetText())) {
      ZORInsAction::SoftwareMgtReloadInstalledCmp();
    } else {
      outcome_.FailWithLine("Failed to open " + components_file);
    }
  }

  ManagementOutcome outcome_;
  TargetFolders folders_;
  const ZORInsVersion level_;
};

}  // namespace

void CommitLevel(const ZORInsAction& action) {
  const std::string level = ZORInsAction::SoftwareMgtGetVersionToCommit();
  if (!level.empty()) Commit{action, level}.Run();
}
