#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/actions/action.h"
#include "engine/actions/files/administrators_files.h"
#include "engine/actions/files/file_hash.h"
#include "engine/actions/files/installed_files.h"
#include "engine/actions/files/target_folders.h"
#include "engine/actions/files/zip_file.h"
#include "engine/config-actions/management/level_entries.h"
#include "engine/config-actions/management/operations.h"
#include "engine/config-actions/management/outcome.h"
#include "engine/core/error_queue.h"
#include "engine/core/flag_text.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/xml_access.h"
#include "engine/media/layout.h"
#include "engine/media/records/commit_note.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"

namespace {

using ZORInsIO::Path;

// The share of the progress, in percent, before the commit is noted.
constexpr int kSmallStepShare = 10;

class Commit {
 public:
  Commit(const ZORInsAction& action, const std::string& level)
      : action_{action}, outcome_{action}, folders_{action}, level_{level} {}

  // False when it stopped before the copies that a rollback left.
  bool Run(bool delete_unrestored) {
    const Path install_data = folders_.Require(kTargetPathVariable, kInstallDataFolder);
    const std::string backups = folders_.BackupFolder().GetPath();
    ZORInsAction::AddDuration(kSmallStepShare);
    if (!ZORInsIO::Exists(backups)) {
      outcome_.Tell(".NoBackupDir");
      return true;
    }
    if (!delete_unrestored) {
      if (const std::string copies = ListUnrestoredCopies(); !copies.empty()) {
        return Refuse(copies);
      }
    }

    // Until the note is written, a request to stop cancels the commit with nothing changed.
    if (ZORInsAction::IsExitInstallerRequested()) return true;
    // No level of the installation knows the administrator's files that an upgrade saved: they are
    // given back, or kept beside the logs, before anything is committed.
    if (!administrators_files::GiveBack(
            folders_, folders_.BackupFolder(),
            Path{ZORInsLoggers::GetLogFolder()} + administrators_files::kSavedFilesFolder)) {
      outcome_.FailWithLine("The administrator's files that an upgrade saved in " + backups +
                            " cannot all be kept, so nothing is committed; Errors.log names each.");
      ZORInsAction::MarkRunFailed();
      return true;
    }
    // Once the note is written the level is committed: a kill from here on leaves the rest to the
    // next run, and a request to stop is too late.
    if (ZORInsAction::IsExitInstallerRequested()) return true;
    try {
      commit_note::Write(install_data, level_);
    } catch (const std::exception& error) {
      outcome_.FailWithLine(ReasonOf(error));
      ZORInsAction::MarkRunFailed();
      return true;
    }
    ZORInsAction::PassPointOfNoReturn();
    commit_note::Complete(install_data, level_,
                          {.failed = [&](const std::string& line) { outcome_.FailWithLine(line); },
                           .stepped = [](int share) { ZORInsAction::AddDuration(share); }});
    ZORInsAction::SoftwareMgtReloadInstalledCmp();

    if (outcome_.HasFailed()) ZORInsAction::MarkRunFailed();
    outcome_.Tell(outcome_.HasFailed() ? ".CommitIncomplete" : ".CommitOK");
    return true;
  }

 private:
  // Only a rollback that could not put everything back leaves copies of the installed level, or of
  // a later one, and they may be the only ones left. A copy whose file is in the tree as the
  // records have it is not needed any more. Nothing when there are none.
  std::string ListUnrestoredCopies() {
    const std::unordered_map<std::string, std::string> recorded = RecordedHashesByPath();
    FileHasher hasher;
    std::string copies;
    const auto add = [&](const std::string& copy) {
      copies += (copies.empty() ? "" : ", ") + copy;
    };
    for (const LevelEntry& backups : ListLevelFolders(folders_.BackupFolder())) {
      if (backups.level < level_) continue;
      for (ZORInsIO::FindFile file{backups.path, ZORInsIO::Type::File}; !file.End(); file.Next()) {
        std::string variable = file.GetName();
        if (!variable.ends_with(kArchiveExtension)) {
          add(file.GetPath());
          continue;
        }
        variable.resize(variable.size() - std::string_view{kArchiveExtension}.size());
        try {
          const Path& folder = folders_.FolderOf(variable);
          for (const ZORInsZipFile::Entry& entry : ZORInsZipFile{file.GetPath()}.BrowseZip()) {
            // A folder's entry holds its mode only, which is no loss.
            if (entry.kind == ZipEntryKind::kFolder) continue;
            const std::string path = (folder + entry.name).GetPath();
            const auto record = recorded.find(path);
            if (record == recorded.end() || hasher.Hash(path) != record->second) add(path);
          }
        } catch (const std::exception&) {
          add(file.GetPath());
        }
      }
    }
    return copies;
  }

  // Of the files that the installed level may change; no other is compared.
  std::unordered_map<std::string, std::string> RecordedHashesByPath() {
    std::unordered_map<std::string, std::string> hashes;
    for (const auto& [key, file] : InstalledFilesContainer::GetInstance(action_)) {
      if (file.doNotCheck) continue;
      try {
        if (const auto path = folders_.Resolve(file.target, file.dest)) {
          hashes[path->GetPath()] = file.hash;
        }
      } catch (const std::exception&) {
        // Its folder is unknown, so its copy is kept.
      }
    }
    return hashes;
  }

  // Asks whether to delete the copies; a silent run cannot answer, so the commit fails.
  bool Refuse(const std::string& copies) {
    if (!ZORInsAction::IsSilentInstall()) {
      ZORInsErrorQueue::Push(action_.GetMessage(".UnrestoredCopiesQuestion", {copies}),
                             ZORInsErrorQueue::User);
      return false;
    }
    const std::string line = action_.GetMessage(".UnrestoredCopies", {copies});
    ZORInsAction::ProgressAddInfo(line);  // The result panel is not shown.
    outcome_.FailWithLine(line);
    ZORInsAction::MarkRunFailed();
    return true;
  }

  const ZORInsAction& action_;
  ManagementOutcome outcome_;
  TargetFolders folders_;
  const ZORInsVersion level_;
};

}  // namespace

bool CommitLevel(const ZORInsAction& action, bool delete_unrestored) {
  // Empty when the commit is refused, which fails the run, or when the level is committed already.
  const std::string level = ZORInsAction::SoftwareMgtGetVersionToCommit();
  if (level.empty()) return true;
  return Commit{action, level}.Run(delete_unrestored);
}
