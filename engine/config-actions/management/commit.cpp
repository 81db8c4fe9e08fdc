#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/actions/action.h"
#include "engine/actions/files/action_results.h"
#include "engine/actions/files/administrators_files.h"
#include "engine/actions/files/bundle.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/file_hash.h"
#include "engine/actions/files/installed_files.h"
#include "engine/actions/files/target_folders.h"
#include "engine/actions/files/zip_file.h"
#include "engine/config-actions/management/file_restoration.h"
#include "engine/config-actions/management/level_entries.h"
#include "engine/config-actions/management/operations.h"
#include "engine/config-actions/management/outcome.h"
#include "engine/core/error_queue.h"
#include "engine/core/flag_text.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/xml_access.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/records/commit_note.h"
#include "engine/vocabulary/reserved_names.h"
#include "platform/bundles/resources.h"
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
    // given back, or kept beside the logs, before anything is committed, and so are the copies of
    // her edits of installed files, which no record keeps either.
    const Path kept_files = administrators_files::KeptFilesFolder(install_data);
    const ShippedFiles shipped = ReadShippedFiles(install_data, std::nullopt);
    std::vector<std::string> unreturned = administrators_files::GiveBack(
        folders_, folders_.BackupFolder(), kept_files, /*writer_killed=*/false, std::nullopt,
        EditedCopies(folders_, folders_.BackupFolder(), shipped));
    try {
      for (const LevelEntry& level : ListLevelFolders(folders_.BackupFolder())) {
        KeepEditedEntries(level, shipped, kept_files, unreturned);
      }
    } catch (const std::exception& error) {
      unreturned.push_back('"' + folders_.BackupFolder().GetPath() + "\" (" + ReasonOf(error) +
                           ')');
    }
    if (!unreturned.empty()) {
      outcome_.FailWithLine("The administrator's files that an upgrade saved in " + backups +
                            " cannot all be kept, so nothing is committed. Not kept: " +
                            administrators_files::NameUnreturned(unreturned) + '.');
      ZORInsAction::MarkRunFailed();
      return true;
    }
    // Once the note is written the level is committed: a kill from here on leaves the rest to the
    // next run, and a request to stop is too late.
    if (ZORInsAction::IsExitInstallerRequested()) return true;
    try {
      // The lower levels' folders go, and with them what their actions left in files that this
      // level did not write again.
      action_results::CarryOver(install_data, level_.GetText());
      commit_note::Write(install_data, level_, kept_files);
    } catch (const std::exception& error) {
      outcome_.FailWithLine(ReasonOf(error));
      ZORInsAction::MarkRunFailed();
      return true;
    }
    ZORInsAction::PassPointOfNoReturn();
    commit_note::Complete(install_data, level_, kept_files,
                          {.failed = [&](const std::string& line) { outcome_.FailWithLine(line); },
                           .stepped = [](int share) { ZORInsAction::AddDuration(share); }});
    ZORInsAction::SoftwareMgtReloadInstalledCmp();

    if (outcome_.HasFailed()) ZORInsAction::MarkRunFailed();
    outcome_.Tell(outcome_.HasFailed() ? ".CommitIncomplete" : ".CommitOK");
    return true;
  }

 private:
  // Keeps in `kept_files`, and names, each entry of a level's saved bundle that is not as a level
  // left it, as a rollback keeps them: no record knows her edits of the bundle either. Adds what
  // could not be kept to `unreturned`.
  void KeepEditedEntries(const LevelEntry& backups, const ShippedFiles& shipped,
                         const Path& kept_files, std::vector<std::string>& unreturned) {
    const std::string bundle_file = (Path{backups.path} + ZORSysRscGetBundleName()).GetPath();
    if (!ZORInsIO::Exists(bundle_file)) return;
    const std::string& level = backups.level.GetText();
    const auto fail = [&](const std::string& what, const std::string& why) {
      ZORInsLoggers::LogLine(ZORInsLoggers::Errors, what + ": " + why);
      unreturned.push_back('"' + what + "\" (" + why + ')');
    };
    ZORInsBundle saved;
    saved.SetPath(backups.path);
    const std::optional<std::vector<std::string>> names =
        IsSuccess(saved.OpenReader()) ? saved.ListEntries() : std::nullopt;
    if (!names) {
      saved.CloseReader();
      return fail(bundle_file, "its entries cannot be read");
    }
    std::unordered_set<std::string> as_left;
    if (const auto of_level = shipped.find(level); of_level != shipped.end()) {
      for (const ShippedFile& file : of_level->second) {
        if (auto entry = ZORInsBundle::EntryNameOf(file.dest, action_.GetMedia().GetOsds())) {
          as_left.insert(*entry + '\n' + file.hash);
        }
      }
    }
    for (const std::string& name : *names) {
      const std::optional<std::string> hash = saved.HashEntry(name);
      if (hash && as_left.contains(name + '\n' + *hash)) continue;
      std::string kept;
      try {
        KeepBundleEntry(saved, name, bundle_file, kept_files, level, kept);
      } catch (const std::exception& error) {
        fail(kept, ReasonOf(error));
        continue;
      }
      const std::string line = "Entry \"" + name + "\" of the resource bundle, which you changed " +
                               "before the upgrade from " + level + " replaced it, is kept as \"" +
                               kept + "\".";
      ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
      ZORInsAction::ProgressAddInfo(line);
    }
    saved.CloseReader();
  }

  // Only a rollback that could not put everything back leaves copies of the installed level, or of
  // a later one, and they may be the only ones left. A copy is not needed any more when its file
  // is in the tree as the copy or as the records have it. Nothing when there are none; each is
  // named once.
  std::string ListUnrestoredCopies() {
    const std::unordered_map<std::string, std::string> recorded = RecordedHashesByPath();
    FileHasher hasher;
    std::set<std::string> named;
    std::string copies;
    const auto add = [&](const std::string& copy) {
      if (named.insert(copy).second) copies += (copies.empty() ? "" : ", ") + copy;
    };
    for (const LevelEntry& backups : ListLevelFolders(folders_.BackupFolder())) {
      if (backups.level < level_) continue;
      for (ZORInsIO::FindFile file{backups.path, ZORInsIO::Type::File}; !file.End(); file.Next()) {
        std::string variable = file.GetName();
        // The lists of what an upgrade made and of the administrator's entries are no copies.
        if (variable.ends_with(kCreatedListExtension) ||
            variable == administrators_files::kListFile) {
          continue;
        }
        if (variable == ZORSysRscGetBundleName()) {
          ListUnrestoredEntries(backups.path, recorded, add);
          continue;
        }
        if (!variable.ends_with(kArchiveExtension)) {
          add(file.GetPath());
          continue;
        }
        variable.resize(variable.size() - std::string_view{kArchiveExtension}.size());
        try {
          const Path& folder = folders_.FolderOf(variable);
          ZORInsZipFile archive{file.GetPath()};
          for (const ZORInsZipFile::Entry& entry : archive.BrowseZip()) {
            // A folder's entry holds its mode only, which is no loss.
            if (entry.kind == ZipEntryKind::kFolder) continue;
            const std::string path = (folder + entry.name).GetPath();
            if (!IsBack(archive, entry, path, recorded, hasher)) add(path);
          }
        } catch (const std::exception&) {
          add(file.GetPath());
        }
      }
    }
    return copies;
  }

  static bool IsBack(ZORInsZipFile& archive, const ZORInsZipFile::Entry& entry,
                     const std::string& path,
                     const std::unordered_map<std::string, std::string>& recorded,
                     FileHasher& hasher) {
    const std::optional<std::string> in_tree = hasher.Hash(path);
    if (!in_tree) return false;
    if (const auto record = recorded.find(path); record != recorded.end()) {
      if (*in_tree == record->second) return true;
    }
    return entry.kind == ZipEntryKind::kFile &&
           archive.HashEntry(entry.name, entry.size) == *in_tree;
  }

  // The saved entries of the target bundle that it does not hold as saved, or as recorded.
  template <typename Add>
  void ListUnrestoredEntries(const std::string& level_folder,
                             const std::unordered_map<std::string, std::string>& recorded,
                             const Add& add) {
    const std::string bundle_file = (Path{level_folder} + ZORSysRscGetBundleName()).GetPath();
    ZORInsBundle saved;
    saved.SetPath(level_folder);
    if (!folders_.PlaceTargetBundle() || !IsSuccess(saved.OpenReader())) return add(bundle_file);
    ZORInsBundle& target = ZORInsActionFile::GetTargetBundle();
    const std::string os_folder = action_.GetMedia().GetOsds();
    for (const auto& [key, file] : InstalledFilesContainer::GetInstance(action_)) {
      const std::optional<std::string> entry =
          file.inBundle ? ZORInsBundle::EntryNameOf(file.dest, os_folder) : std::nullopt;
      if (!entry || saved.LacksEntry(*entry)) continue;
      const std::optional<std::string> in_tree = target.HashEntry(*entry);
      const auto path = folders_.Resolve(file.target, file.dest);
      const auto record = path ? recorded.find(path->GetPath()) : recorded.end();
      const bool back = in_tree && (*in_tree == saved.HashEntry(*entry) ||
                                    (record != recorded.end() && *in_tree == record->second));
      if (!back) add(path ? path->GetPath() : bundle_file);
    }
    target.CloseReader();
    saved.CloseReader();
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
    outcome_.FailWithLine(action_.GetMessage(".UnrestoredCopies", {copies}));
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
