// The part of a rollback that works on the installed files.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/actions/files/administrators_files.h"
#include "engine/actions/files/zip_file.h"
#include "engine/config-actions/management/level_entries.h"

class FileWriters;
class InstalledFilesContainer;
class ManagementOutcome;
class TargetFolders;
class ZORInsAction;
class ZORInsVersion;
struct InstalledFile;

// A file as a level left it: as its media shipped it, or as an action of the installation wrote it.
struct ShippedFile {
  std::string variable;
  std::string dest;
  std::string hash;
};
// By the text of the level; a level whose records could not all be read is missing.
using ShippedFiles = std::map<std::string, std::vector<ShippedFile>>;

// What the levels above `level` (every level, without it) shipped, and what the installation's
// actions had left in files at each, as their records in `install_data` tell. Read before the
// rollback or the commit sets those records aside. Never throws.
ShippedFiles ReadShippedFiles(const ZORInsIO::Path& install_data,
                              const std::optional<ZORInsVersion>& level);

// The files of the archives of each level's backups in `backup_folder` that are not as the level
// left them, as `shipped` tells: the copies of the administrator's edits of installed files, by the
// name of the level's folder. Nothing for a level whose records cannot tell, and for what cannot be
// read, which giving back names. Never throws.
std::map<std::string, administrators_files::Names> EditedCopies(TargetFolders& folders,
                                                                const ZORInsIO::Path& backup_folder,
                                                                const ShippedFiles& shipped);

// Keeps the entry `name` of `saved`, a bundle of backups read from `bundle_file` that the upgrade
// from `level` saved, as the file `kept` below `kept_files`/<bundle name>; where a version is kept
// there already, ".<level>" is added to the name. Throws, naming why, when it cannot: `kept` is
// set before anything is written.
void KeepBundleEntry(ZORInsBundle& saved, const std::string& name, const std::string& bundle_file,
                     const ZORInsIO::Path& kept_files, const std::string& level, std::string& kept);

// Made when the records already describe the older level; `newer` is the record of the files from
// before that. The arguments must outlive it. A failure goes to the outcome, and the work goes on.
class FileRestoration {
 public:
  // `newer_unfinished` says that the newer level is that of an upgrade that did not finish, which
  // may have been killed while it saved files. `shipped` tells which of the files that the later
  // upgrades saved were as their levels left them.
  FileRestoration(const ZORInsAction& action, TargetFolders& folders, ManagementOutcome& outcome,
                  const InstalledFilesContainer& newer, bool newer_unfinished,
                  const ShippedFiles& shipped);
  ~FileRestoration();

  // Deletes the files and bundle entries that the older level does not have. False when one of
  // them stays, which the outcome tells. The entries are gone only once the bundle is written,
  // which RestoreSaved does last.
  bool RemoveAdded();
  // Puts back what was saved of `level` and of later ones, once what their upgrades made where
  // nothing was is gone, and returns the backup folders of which all that was needed is in place,
  // as it is of each later one. Deletes none.
  std::vector<LevelEntry> RestoreSaved(const ZORInsVersion& level);
  // Whether an entry that RemoveAdded deleted is still in the bundle, whose writing failed.
  bool AddedEntryStays() const { return added_entry_stays_; }
  // Has the configuration actions that the rollback runs again leave what was put back as it is
  // (NoteGivenBack): it holds the older level's results and the administrator's edits. So is all
  // else in the installation's folders: the upgrade saved whatever it changed there, and what it
  // did not reach holds those results already, which an action that appends would give twice.
  void GuardRestored() const;

 private:
  // By full path, since two target variables may name one folder.
  using Files = std::unordered_map<std::string, const InstalledFile*>;

  Files IndexByPath(const InstalledFilesContainer& files);
  // Nothing for a plain file.
  std::optional<std::string> BundleEntryOf(const InstalledFile& file) const;

  void ClearStagedLeftovers() const;
  bool IsUnreached(const std::string& path, const InstalledFile& file) const;
  bool RemoveFile(const std::string& path, const std::string& variable);
  bool RemoveEntry(const std::string& name, const InstalledFile& file);
  void FailToRemove(const std::string& name, const std::string& detail);

  // Removes what the actions of the upgrade that saved `backups` made where nothing was. False when
  // something could not go, which the outcome tells.
  bool RemoveCreated(const LevelEntry& backups);
  // With `only_recorded`, these pass over what the older level did not have.
  bool RestoreArchives(const LevelEntry& backups, bool only_recorded);
  bool RestoreArchive(const std::string& path, const std::string& variable, bool only_recorded);
  bool RestoreFile(ZORInsZipFile& archive, const ZORInsZipFile::Entry& entry,
                   const std::string& variable, bool only_recorded);
  // Hands the file to the workers, or writes it when there are none.
  void WriteFile(ZORInsZipFile& archive, const ZORInsZipFile::Entry& entry,
                 const ZORInsIO::Path& path, const std::string& variable);
  // The name that a failure to give back the entry is told by.
  std::string ShownName(const std::string& variable, const std::string& entry) const;
  // Whether what the entry at `path` finds depends on a file that the workers have not placed:
  // one at the path or at a folder on the way to it.
  bool DependsOnUnplaced(const ZORInsIO::Path& path, const std::string& variable) const;
  // Records the oldest file given to the workers as put back, or tells its failure. Throws nothing.
  void TakeWritten();
  // Records every file given to the workers.
  void TakeAllWritten();
  bool IsBelowRestoredLink(const ZORInsIO::Path& path, const std::string& variable) const;
  // False when what is in the way of the file cannot go.
  bool ClearFolderInPlaceOf(const ZORInsIO::Path& file);
  bool HoldsOnlyInstalledFiles(const std::string& folder) const;
  // Of a file that the rollback does not put back from the backups of a level above the older
  // one: notes whether it is as that level left it.
  void NoteIfChanged(ZORInsZipFile& archive, const ZORInsZipFile::Entry& entry,
                     const std::string& variable, const std::string& file);
  // What the administrator had at that level and the older one does not: her files, and her edits
  // of installed files, go back to their places where they are free, and are kept beside the logs
  // where they are not. False when one could be put nowhere, which the outcome tells.
  bool GiveBackAdministratorsFiles(const LevelEntry& backups);
  // With `later`, the entries that the administrator changed while that level was installed go
  // back as her files do (GiveBackAdministratorsEntries).
  bool RestoreBundleEntries(const LevelEntry& backups, bool later);
  // Of the entries saved in `saved` that the rollback did not put back as the older level's: one
  // that is not as its level left it goes back into the bundle where the older level has no entry
  // of that name, and is otherwise kept beside the logs and named. False when one could be put
  // nowhere, which the outcome tells.
  bool GiveBackAdministratorsEntries(ZORInsBundle& saved, const std::string& bundle_file,
                                     const std::unordered_set<std::string>& copied);
  bool CloseTargetBundle();
  // Names the entries of the written bundle that neither level installed, which stay.
  void NameUnrecordedEntries();
  void KeepRecordOfStayingEntries();
  bool FailToExtract(const std::string& path, const std::string& reason);

  void ReportUnsaved();

  TargetFolders& folders_;
  ManagementOutcome& outcome_;
  const std::string os_folder_;
  Files newer_;
  Files older_;
  std::set<std::string> older_variables_;
  std::set<std::string> newer_variables_;
  // Whether `older_` has all the files of its level. Otherwise nothing may be taken for added.
  bool older_known_;
  const bool newer_unfinished_;
  // By level: the full path and hash of each file as it left it, as "<path>\n<hash>".
  std::map<std::string, std::unordered_set<std::string>> shipped_;
  // Likewise for the entries of the bundle: "<entry>\n<hash>".
  std::map<std::string, std::unordered_set<std::string>> shipped_entries_;
  // The administrator's entries that this rollback put back into the bundle.
  std::unordered_set<std::string> given_back_entries_;
  // Of the level whose backups are being restored: its text, its changed files by variable, and
  // those as it left them, which its records may not know (what its actions wrote).
  std::string restoring_level_;
  std::map<std::string, std::vector<std::string>> changed_;
  std::map<std::string, std::vector<std::string>> as_left_;
  std::unordered_set<std::string> restored_;
  std::unordered_set<std::string> restored_links_;
  std::unordered_set<std::string> created_folders_;
  std::map<std::string, std::string> emptied_folders_;  // To the variables of their files.
  std::vector<std::string> replaced_folders_;           // Each with a separator at its end.
  std::vector<std::string> removed_entries_;            // Until the bundle is written.
  bool added_entry_stays_ = false;

  // For the archive being restored: its files given to the workers, in its order, and not yet
  // recorded.
  struct Written {
    std::string file;
    std::string shown;  // The name that a failure is told by.
  };
  std::unique_ptr<FileWriters> writers_;
  bool placing_probed_ = false;
  std::deque<Written> written_;
  std::unordered_set<std::string> unplaced_;  // The files of `written_`.
  bool all_placed_ = true;                    // Whether every file taken from the workers was.
};
