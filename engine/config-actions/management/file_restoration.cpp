#include "engine/config-actions/management/file_restoration.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/actions/action.h"
#include "engine/actions/files/action_results.h"
#include "engine/actions/files/administrators_files.h"
#include "engine/actions/files/bundle.h"
#include "engine/actions/files/change_backup.h"
#include "engine/actions/files/delivery.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/file_hash.h"
#include "engine/actions/files/file_writers.h"
#include "engine/actions/files/installed_files.h"
#include "engine/actions/files/target_folders.h"
#include "engine/actions/files/unrecorded_entries.h"
#include "engine/config-actions/management/level_entries.h"
#include "engine/config-actions/management/outcome.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/sqlite.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/vocabulary/reserved_names.h"
#include "platform/bundles/resources.h"
#include "platform/zip/archive.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/staged_file.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"

using ZORInsIO::Path;

namespace {

constexpr char kShippedFilesQuery[] =
    "SELECT dest, ifnull(TargetDir.variable, 'TARGET_PATH'), hash FROM Files"
    " LEFT JOIN TargetDir ON Files.targetid = TargetDir.targetid";

// Of the media below `folder`, whose names are paths. False when a media's records cannot be read.
bool ReadShippedBy(const std::string& folder, std::vector<ShippedFile>& files) {
  if (const std::string path = (Path{folder} + kMediaDBFile).GetPath(); ZORInsIO::Exists(path)) {
    ZORInsSQLiteDB database;
    ZORInsSQLiteStatement rows;
    if (!database.Open(path) || !rows.Prepare(kShippedFilesQuery, database)) return false;
    while (rows.Step()) {
      files.push_back(
          {.variable = rows.GetText(1), .dest = rows.GetText(0), .hash = rows.GetText(2)});
    }
    return true;
  }
  ZORInsIO::FindFile below{folder, ZORInsIO::Type::Directory};
  bool complete = true;
  for (; !below.End(); below.Next()) complete &= ReadShippedBy(below.GetPath(), files);
  return complete && below.GetError() == 0;
}

// What the installation's actions had left in files while `level` was installed, but in the place
// of a file that nothing keeps, which may be the administrator's.
void ReadLeftByActions(const Path& install_data, const ZORInsVersion& level,
                       std::vector<ShippedFile>& files) {
  for (const auto& [key, result] : action_results::ReadUpTo(install_data, level).files) {
    if (!result.written || result.origin == action_results::Origin::kReplaced) continue;
    files.push_back({.variable = key.first, .dest = key.second, .hash = result.hash});
  }
}

void TellLine(const std::string& line) {
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
  ZORInsAction::ProgressAddInfo(line);
}

// Throws, naming the call that failed and why.
std::string ReadEntryContent(ZORInsBundle& bundle, const std::string& name,
                             const std::string& bundle_file) {
  const auto fail = [&](ResultCode code, const char* call) {
    throw std::runtime_error{ZORInsZipFile::DescribeResult(StatusOf(code), bundle_file, call)};
  };
  if (const ResultCode opened = bundle.OpenReadEntry(name); !IsSuccess(opened)) {
    fail(opened, "EntryOpen");
  }
  std::string content(bundle.GetReadEntrySize().value_or(0), '\0');
  if (const ResultCode read = bundle.ReadEntry(content.data(), content.size()); !IsSuccess(read)) {
    fail(read, "ReadEntry");
  }
  return content;
}

}  // namespace

void KeepBundleEntry(ZORInsBundle& saved, const std::string& name, const std::string& bundle_file,
                     const Path& kept_files, const std::string& level, std::string& kept) {
  // Two levels may each have saved a version: the later one is kept beside the earlier.
  const Path folder = kept_files + ZORSysRscGetBundleName();
  kept = (folder + name).GetPath();
  if (ZORInsIO::GetTypeIfPresent(kept)) kept = (folder + (name + '.' + level)).GetPath();
  const std::string content = ReadEntryContent(saved, name, bundle_file);
  ZORInsIO::CreateDir(Path{kept}.GetParent().GetPath());
  std::string failure;
  if (!ZORInsIO::ReplaceFile(kept, content, 0600, &failure)) throw std::runtime_error{failure};
}

ShippedFiles ReadShippedFiles(const Path& install_data, const std::optional<ZORInsVersion>& level) {
  ShippedFiles shipped;
  try {
    for (const LevelEntry& records : ListLevelFolders(install_data)) {
      if (level && records.level <= *level) continue;
      std::vector<ShippedFile> files;
      try {
        if (ReadShippedBy(records.path, files)) {
          ReadLeftByActions(install_data, records.level, files);
          shipped[records.level.GetText()] = std::move(files);
        }
      } catch (const std::exception&) {
        // Then every file saved at that level counts as changed.
      }
    }
  } catch (const std::exception&) {
    // Likewise.
  }
  return shipped;
}

std::map<std::string, administrators_files::Names> EditedCopies(TargetFolders& folders,
                                                                const Path& backup_folder,
                                                                const ShippedFiles& shipped) {
  std::map<std::string, administrators_files::Names> copies;
  std::vector<LevelEntry> levels;
  try {
    levels = ListLevelFolders(backup_folder);
  } catch (const std::exception&) {
    return copies;
  }
  for (const LevelEntry& backups : levels) {
    const auto of_level = shipped.find(backups.level.GetText());
    if (of_level == shipped.end()) continue;
    std::unordered_set<std::string> as_left;
    for (const ShippedFile& file : of_level->second) {
      try {
        if (const auto path = folders.Resolve(file.variable, file.dest)) {
          as_left.insert(path->GetPath() + '\n' + file.hash);
        }
      } catch (const std::exception&) {
        // A file of a folder that no level can name is no copy either.
      }
    }
    administrators_files::Names& edited = copies[backups.name];
    for (ZORInsIO::FindFile file{backups.path, ZORInsIO::Type::File}; !file.End(); file.Next()) {
      std::string variable = file.GetName();
      if (!variable.ends_with(kArchiveExtension)) continue;
      variable.resize(variable.size() - std::string_view{kArchiveExtension}.size());
      try {
        ZORInsZipFile archive{file.GetPath()};
        for (const ZORInsZipFile::Entry& entry : archive.BrowseZip()) {
          if (entry.kind != ZipEntryKind::kFile) continue;
          const auto path = folders.Resolve(variable, entry.name);
          if (path && !as_left.contains(path->GetPath() + '\n' +
                                        archive.HashEntry(entry.name, entry.size))) {
            edited[variable].push_back(entry.name);
          }
        }
      } catch (const std::exception&) {
        // Its list's entries, if any, are named as not given back from it.
      }
    }
  }
  return copies;
}

FileRestoration::FileRestoration(const ZORInsAction& action, TargetFolders& folders,
                                 ManagementOutcome& outcome, const InstalledFilesContainer& newer,
                                 bool newer_unfinished, const ShippedFiles& shipped)
    : folders_{folders},
      outcome_{outcome},
      os_folder_{action.GetMedia().GetOsds()},
      newer_unfinished_{newer_unfinished} {
  const InstalledFilesContainer& older = InstalledFilesContainer::GetInstance(action);
  older_known_ = older.IsComplete() && (!older.empty() || newer.empty());
  if (!older_known_ || !newer.IsComplete()) outcome_.Fail(".FileListUnreadable");
  newer_ = IndexByPath(newer);
  older_ = IndexByPath(older);
  for (const auto& [key, file] : older) older_variables_.insert(file.target);
  for (const auto& [key, file] : newer) newer_variables_.insert(file.target);
  for (const auto& [level, files] : shipped) {
    std::unordered_set<std::string>& of_level = shipped_[level];
    std::unordered_set<std::string>& entries_of_level = shipped_entries_[level];
    for (const ShippedFile& file : files) {
      if (const auto entry = ZORInsBundle::EntryNameOf(file.dest, os_folder_)) {
        entries_of_level.insert(*entry + '\n' + file.hash);
      }
      try {
        if (const auto path = folders_.Resolve(file.variable, file.dest)) {
          of_level.insert(path->GetPath() + '\n' + file.hash);
        }
      } catch (const std::exception&) {
        // A file of a folder that no level can name is not given back from it either.
      }
    }
  }
  folders_.PlaceTargetBundle();
}

FileRestoration::~FileRestoration() = default;

// A name that leaves its folder was never installed.
FileRestoration::Files FileRestoration::IndexByPath(const InstalledFilesContainer& files) {
  Files index;
  index.reserve(files.size());
  for (const auto& [key, file] : files) {
    if (const auto path = folders_.Resolve(file.target, file.dest)) index[path->GetPath()] = &file;
  }
  return index;
}

std::optional<std::string> FileRestoration::BundleEntryOf(const InstalledFile& file) const {
  return file.inBundle ? ZORInsBundle::EntryNameOf(file.dest, os_folder_) : std::nullopt;
}

bool FileRestoration::RemoveAdded() {
  ClearStagedLeftovers();
  if (!older_known_) return true;
  bool removed = true;
  // In the order of their paths, so that the files of one folder go one after another and the way
  // to each folder is walked once.
  std::vector<std::pair<const std::string*, const InstalledFile*>> added;
  for (const auto& [path, file] : newer_) {
    if (!older_.contains(path)) added.emplace_back(&path, file);
  }
  std::ranges::sort(added, {}, [](const auto& file) -> const std::string& { return *file.first; });
  for (const auto& [path, file] : added) {
    if (const std::optional<std::string> entry = BundleEntryOf(*file)) {
      removed &= RemoveEntry(*entry, *file);
    } else if (!IsUnreached(*path, *file)) {
      removed &= RemoveFile(*path, file->target);
    }
  }
  std::set<std::string> emptied_variables;
  for (const auto& [folder, variable] : emptied_folders_) {
    // An emptied folder that stays would pass for the administrator's: the next rollback tries
    // again.
    if (const auto stays = folders_.PruneUpwards(Path{folder}, variable)) {
      FailToRemove(stays->path.GetPath(), stays->reason);
      removed = false;
    }
    emptied_variables.insert(variable);
  }
  // The folder of a target variable that only the newer level has goes, empty, when a run of the
  // installation made it; one that the administrator gave stays.
  const std::vector<std::string> made = ListMadeFolders(folders_.FolderOf(kTargetPathVariable));
  for (const std::string& variable : emptied_variables) {
    const std::string top = folders_.FolderOf(variable).GetPath();
    if (older_variables_.contains(variable)) continue;
    // With the folders above it that were made on the way.
    for (Path folder{top}; std::ranges::find(made, folder.GetPath()) != made.end() &&
                           ZORInsIO::DeleteFolderIfEmpty(folder.GetPath());
         folder = folder.GetParent()) {
    }
  }
  return removed;
}

// A run that was killed as it wrote a file, an upgrade or the undo of one, left the name it wrote
// under; the next file written in the same folder would clear it, but the rollback may write none.
// So may it write no bundle, whose writer would clear its own.
void FileRestoration::ClearStagedLeftovers() const {
  try {
    if (const std::string why = ZORInsActionFile::GetTargetBundle().ClearWriterLeftover();
        !why.empty()) {
      outcome_.LogFailure(why);
    }
  } catch (const std::exception& error) {
    outcome_.LogFailure(ReasonOf(error));
  }
  // In the order of their paths, so that the way to each folder is walked once.
  std::set<std::string> folders;
  for (const Files* files : {&newer_, &older_}) {
    for (const auto& [path, file] : *files) folders.insert(Path{path}.GetParent().GetPath());
  }
  for (const std::string& folder : folders) {
    try {
      ZORInsIO::DeleteIfPresent(
          (Path{folder} + std::string{ZORInsIO::StagedFile::kSharedName}).GetPath());
    } catch (const std::exception& error) {
      outcome_.LogFailure(ReasonOf(error));
    }
  }
}

// An upgrade that did not finish may have been stopped before it saved and replaced what stands at
// the place of one of its files, or it may have given that back already in its own undo: a file of
// other content, a folder or a link is not its own, but the administrator's.
bool FileRestoration::IsUnreached(const std::string& path, const InstalledFile& file) const {
  if (!newer_unfinished_) return false;
  const auto type = ZORInsIO::GetTypeIfPresent(path);
  if (!type) return false;
  return *type != ZORInsIO::Type::File || FileHasher{}.Hash(path) != file.hash;
}

// A folder that has taken the file's place is the administrator's, and is reported.
bool FileRestoration::RemoveFile(const std::string& path, const std::string& variable) {
  try {
    if (ZORInsIO::GetTypeIfPresent(path)) ZORInsIO::DeleteFile(path);
    emptied_folders_.try_emplace(Path{path}.GetParent().GetPath(), variable);
    return true;
  } catch (const std::exception& error) {
    FailToRemove(path, ReasonOf(error));
    return false;
  }
}

bool FileRestoration::RemoveEntry(const std::string& name, const InstalledFile& file) {
  ZORInsBundle& bundle = ZORInsActionFile::GetTargetBundle();
  if (bundle.LacksEntry(name)) return true;
  if (IsSuccess(bundle.DeleteEntry(bundle.PathOf(name)))) {
    removed_entries_.push_back(name);
    return true;
  }
  FailToRemove(file.dest, "inside the Bundle.");
  return false;
}

void FileRestoration::FailToRemove(const std::string& name, const std::string& detail) {
  outcome_.Tell(".DeleteFileError", {name, detail});
  outcome_.LogFailure("Cannot delete file \"" + name + "\" (" + detail + ")");
}

// The oldest copy of a file is the right one, so going upwards writes each file once.
std::vector<LevelEntry> FileRestoration::RestoreSaved(const ZORInsVersion& level) {
  std::vector<LevelEntry> used_up;
  bool all_restored = true;
  std::vector<LevelEntry> levels = ListLevelFolders(folders_.BackupFolder());
  std::erase_if(levels, [&](const LevelEntry& backups) { return backups.level < level; });
  // Kept, so that the next rollback tries again.
  std::set<std::string> not_removed;
  for (const LevelEntry& backups : levels) {
    if (!RemoveCreated(backups)) not_removed.insert(backups.path);
  }
  // A folder is used up only when every later one is: a rollback made again takes the copies of a
  // later level for the older level's files wherever no earlier folder holds one.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const LevelEntry& backups = levels[i];
    const bool later = older_known_ && backups.level > level;
    bool files_restored = RestoreArchives(backups, later) && !not_removed.contains(backups.path);
    if (later) files_restored &= GiveBackAdministratorsFiles(backups);
    if (!RestoreBundleEntries(backups, later) || !files_restored) {
      all_restored = false;
      kept = i + 1;
    }
  }
  used_up.assign(std::make_move_iterator(levels.begin() + static_cast<std::ptrdiff_t>(kept)),
                 std::make_move_iterator(levels.end()));
  if (!CloseTargetBundle()) {
    KeepRecordOfStayingEntries();
    return {};
  }
  // Without the record, the saved bundle entries could not even be looked for.
  if (!older_known_) return {};
  NameUnrecordedEntries();
  if (all_restored) ReportUnsaved();
  return used_up;
}

void FileRestoration::GuardRestored() const {
  for (const std::string& file : restored_) NoteGivenBack(file);
  std::set<std::string> variables{older_variables_};
  variables.insert(newer_variables_.begin(), newer_variables_.end());
  variables.insert(kTargetPathVariable);
  for (const std::string& variable : variables) {
    try {
      if (const Path& folder = folders_.FolderOf(variable); !folder.IsEmpty()) {
        NoteFolderGivenBack(folder.GetPath());
      }
    } catch (const std::exception&) {
      // A folder that neither level can name holds nothing of the installation.
    }
  }
}

bool FileRestoration::RemoveCreated(const LevelEntry& backups) {
  bool removed = true;
  ZORInsIO::FindFile found{backups.path, ZORInsIO::Type::File};
  for (; !found.End(); found.Next()) {
    std::string variable = found.GetName();
    if (!variable.ends_with(kCreatedListExtension)) continue;
    variable.resize(variable.size() - std::string_view{kCreatedListExtension}.size());
    try {
      std::vector<std::string> made_folders;
      for (const std::string& name : ReadCreatedNames(found.GetPath())) {
        const std::string path = folders_.Require(variable, name).GetPath();
        if (name.ends_with(Path::SepC)) {
          made_folders.push_back(path);
        } else {
          removed &= RemoveFile(path, variable);
        }
      }
      // The deepest first; a folder that holds anything stays.
      std::ranges::sort(made_folders, std::greater{});
      for (const std::string& folder : made_folders) ZORInsIO::DeleteFolderIfEmpty(folder);
    } catch (const std::exception& error) {
      FailToRemove(found.GetPath(), ReasonOf(error));
      removed = false;
    }
  }
  if (found.GetError() == 0) return removed;
  FailToRemove(backups.path, ZORInsSys::GetErrnoMessage(found.GetError()));
  return false;
}

bool FileRestoration::RestoreArchives(const LevelEntry& backups, bool only_recorded) {
  restoring_level_ = backups.level.GetText();
  changed_.clear();
  as_left_.clear();
  bool complete = true;
  ZORInsIO::FindFile found{backups.path, ZORInsIO::Type::File};
  for (; !found.End(); found.Next()) {
    std::string variable = found.GetName();
    if (!variable.ends_with(kArchiveExtension)) continue;
    variable.resize(variable.size() - std::string_view{kArchiveExtension}.size());
    if (only_recorded && !older_variables_.contains(variable)) continue;
    complete &= RestoreArchive(found.GetPath(), variable, only_recorded);
  }
  if (found.GetError() == 0) return complete;
  return FailToExtract(backups.path, ZORInsSys::GetErrnoMessage(found.GetError()));
}

bool FileRestoration::RestoreArchive(const std::string& path, const std::string& variable,
                                     bool only_recorded) {
  try {
    folders_.FolderOf(variable);  // An unknown variable fails the archive, not each of its entries.
    // A killed upgrade leaves the archive that it was saving into without its directory. In any
    // other, a missing directory is damage, and completing would lose what is left of the entries.
    if (newer_unfinished_) {
      ZORInsZipFile::CheckResult(VEKSysZipFile{}.OpenZip(path, ZipMode::kReadBackup), path,
                                 "OpenZip");
    }
    ZORInsZipFile archive{path};
    const std::vector<ZORInsZipFile::Entry> entries = archive.BrowseZip();
    writers_ = FileWriters::Start(path, ZORInsZipFile::Naming::kByPath, FailureReach::kItselfOnly,
                                  folders_.BackupFolder());
    placing_probed_ = false;
    bool complete = true;
    for (const ZORInsZipFile::Entry& entry : entries) {
      complete &= RestoreFile(archive, entry, variable, only_recorded);
    }
    TakeAllWritten();
    writers_.reset();
    return std::exchange(all_placed_, true) && complete;
  } catch (const std::exception& error) {
    TakeAllWritten();
    writers_.reset();
    all_placed_ = true;
    outcome_.LogQueuedFailures();
    return FailToExtract(path, ReasonOf(error));
  }
}

bool FileRestoration::RestoreFile(ZORInsZipFile& archive, const ZORInsZipFile::Entry& entry,
                                  const std::string& variable, bool only_recorded) {
  try {
    const Path path = folders_.Require(variable, entry.name);
    const std::string& file = path.GetPath();
    // A link in place of a folder would lead a file that is not yet placed below it elsewhere.
    if (entry.kind == ZipEntryKind::kLink || DependsOnUnplaced(path, variable)) TakeAllWritten();
    if (restored_.contains(file) || (only_recorded && !older_.contains(file))) {
      if (only_recorded) NoteIfChanged(archive, entry, variable, file);
      return true;
    }
    // What an older level had there was not a folder, so nothing was below it.
    if (IsBelowRestoredLink(path, variable)) return true;
    if (entry.kind != ZipEntryKind::kFolder && !ClearFolderInPlaceOf(path)) {
      return FailToExtract(file, "A folder with files that no level installed is in its place.");
    }
    if (const std::string folder = path.GetParent().GetPath(); !created_folders_.contains(folder)) {
      archive.MakeFoldersFor(folders_.FolderOf(variable).GetPath(), entry.name);
      created_folders_.insert(folder);
    }
    if (entry.kind == ZipEntryKind::kFile) {
      WriteFile(archive, entry, path, variable);
      return true;
    }
    archive.ExtractSaved(folders_.FolderOf(variable).GetPath(), entry.name);
    if (entry.kind == ZipEntryKind::kLink) restored_links_.insert(file);
    restored_.insert(file);
    return true;
  } catch (const std::exception& error) {
    return FailToExtract(ShownName(variable, entry.name), ReasonOf(error));
  }
}

void FileRestoration::WriteFile(ZORInsZipFile& archive, const ZORInsZipFile::Entry& entry,
                                const Path& path, const std::string& variable) {
  const std::string& file = path.GetPath();
  if (writers_ && !std::exchange(placing_probed_, true) &&
      !FileWriters::CanPlaceIn(path.GetParent().GetPath())) {
    writers_.reset();
  }
  if (!writers_) {
    archive.ExtractFile(entry.name, file, entry.size, entry.time, entry.permissions, entry.owner);
    restored_.insert(file);
    return;
  }
  if (!writers_->HasRoom()) TakeWritten();
  writers_->Write(entry.name, file, entry.size, entry.time, entry.permissions, std::nullopt,
                  entry.owner);
  written_.push_back({.file = file, .shown = ShownName(variable, entry.name)});
  unplaced_.insert(file);
}

std::string FileRestoration::ShownName(const std::string& variable,
                                       const std::string& entry) const {
  return (folders_.FolderOf(variable) + entry).GetPath();
}

// The folders that this rollback made were no files when it made them, nor were those above them.
bool FileRestoration::DependsOnUnplaced(const Path& path, const std::string& variable) const {
  if (unplaced_.empty()) return false;
  if (unplaced_.contains(path.GetPath())) return true;
  const Path& top = folders_.FolderOf(variable);
  for (Path folder = path.GetParent(); NameInside(top, folder); folder = folder.GetParent()) {
    if (unplaced_.contains(folder.GetPath())) return true;
    if (created_folders_.contains(folder.GetPath())) return false;
  }
  return false;
}

void FileRestoration::TakeWritten() {
  Written written = std::move(written_.front());
  written_.pop_front();
  unplaced_.erase(written.file);
  try {
    writers_->TakePlaced();
    restored_.insert(std::move(written.file));
  } catch (const std::exception& error) {
    all_placed_ = false;
    outcome_.Fail(".ExtractError", {written.shown, ReasonOf(error)});
  }
}

void FileRestoration::TakeAllWritten() {
  while (!written_.empty()) TakeWritten();
}

// A link that this rollback gave back is never written through.
bool FileRestoration::IsBelowRestoredLink(const Path& path, const std::string& variable) const {
  if (restored_links_.empty()) return false;
  const Path& top = folders_.FolderOf(variable);
  for (Path folder = path.GetParent(); NameInside(top, folder); folder = folder.GetParent()) {
    if (restored_links_.contains(folder.GetPath())) return true;
  }
  return false;
}

// The upgrade saved the file and put a folder of the installation in its place.
bool FileRestoration::ClearFolderInPlaceOf(const Path& file) {
  if (ZORInsIO::GetTypeIfPresent(file.GetPath()) != ZORInsIO::Type::Directory) return true;
  // What the folder holds is known once the files given before are in place.
  TakeAllWritten();
  if (!HoldsOnlyInstalledFiles(file.GetPath())) return false;
  ZORInsIO::Delete(file.GetPath());
  replaced_folders_.push_back(file.GetPath() + Path::Sep);
  return true;
}

bool FileRestoration::HoldsOnlyInstalledFiles(const std::string& folder) const {
  ZORInsIO::FindFile entry{folder, ZORInsIO::kAnyType};
  for (; !entry.End(); entry.Next()) {
    const std::string path = entry.GetPath();
    const bool installed = entry.GetType() == ZORInsIO::Type::Directory
                               ? HoldsOnlyInstalledFiles(path)
                               : newer_.contains(path) || older_.contains(path);
    if (!installed) return false;
  }
  return entry.GetError() == 0;
}

void FileRestoration::NoteIfChanged(ZORInsZipFile& archive, const ZORInsZipFile::Entry& entry,
                                    const std::string& variable, const std::string& file) {
  if (entry.kind != ZipEntryKind::kFile) return;
  const auto shipped = shipped_.find(restoring_level_);
  try {
    if (shipped != shipped_.end() &&
        shipped->second.contains(file + '\n' + archive.HashEntry(entry.name, entry.size))) {
      as_left_[variable].push_back(entry.name);
      return;
    }
  } catch (const std::exception&) {
    // Giving it back tells why it cannot be read.
  }
  changed_[variable].push_back(entry.name);
}

bool FileRestoration::GiveBackAdministratorsFiles(const LevelEntry& backups) {
  TakeAllWritten();
  const administrators_files::Names changed = std::exchange(changed_, {});
  const std::vector<std::string> unreturned = administrators_files::GiveBackLevel(
      folders_, Path{backups.path},
      administrators_files::KeptFilesFolder(folders_.FolderOf(kTargetPathVariable) +
                                            kInstallDataFolder),
      newer_unfinished_, changed, std::exchange(as_left_, {}));
  if (unreturned.empty()) return true;
  // Once the records give the older level, nothing else tells her edits from the level's files in
  // these backups: the list names them for the next rollback, a commit and the uninstallation.
  try {
    for (const auto& [variable, names] : changed) {
      for (const std::string& name : names) {
        administrators_files::Note(Path{backups.path}, variable, name);
      }
    }
  } catch (const std::exception& error) {
    outcome_.LogFailure(ReasonOf(error));
  }
  outcome_.FailWithLine("The administrator's files that an upgrade saved in " + backups.path +
                        " cannot all be given back, so the backups stay. Not given back: " +
                        administrators_files::NameUnreturned(unreturned) + '.');
  return false;
}

bool FileRestoration::RestoreBundleEntries(const LevelEntry& backups, bool later) {
  const std::string bundle_file = (Path{backups.path} + ZORSysRscGetBundleName()).GetPath();
  if (!ZORInsIO::Exists(bundle_file)) return true;
  ZORInsBundle saved;
  saved.SetPath(backups.path);
  if (const ResultCode code = saved.OpenReader(); !IsSuccess(code)) {
    return FailToExtract(bundle_file,
                         ZORInsZipFile::DescribeResult(StatusOf(code), bundle_file, "OpenReader"));
  }

  bool complete = true;
  std::unordered_set<std::string> copied;
  for (const auto& [path, file] : older_) {
    const std::optional<std::string> entry = BundleEntryOf(*file);
    if (!entry || restored_.contains(path) || saved.LacksEntry(*entry)) continue;
    if (const std::string why = saved.CopyEntryTo(ZORInsActionFile::GetTargetBundle(), *entry);
        why.empty()) {
      restored_.insert(path);
      copied.insert(*entry);
    } else {
      complete =
          FailToExtract(path, "Failed to copy " + *entry + " from " + bundle_file + ": " + why);
    }
  }
  if (later) complete &= GiveBackAdministratorsEntries(saved, bundle_file, copied);
  return complete;
}

bool FileRestoration::GiveBackAdministratorsEntries(ZORInsBundle& saved,
                                                    const std::string& bundle_file,
                                                    const std::unordered_set<std::string>& copied) {
  const std::optional<std::vector<std::string>> names = saved.ListEntries();
  if (!names) return FailToExtract(bundle_file, "Its entries cannot be listed.");
  std::unordered_set<std::string> taken;
  for (const auto& [path, file] : older_) {
    if (std::optional<std::string> entry = BundleEntryOf(*file)) taken.insert(std::move(*entry));
  }
  const auto shipped = shipped_entries_.find(restoring_level_);
  ZORInsBundle& target = ZORInsActionFile::GetTargetBundle();
  const std::string target_file = target.PathOf(ZORSysRscGetBundleName());
  bool complete = true;
  for (const std::string& name : *names) {
    if (copied.contains(name)) continue;
    const std::optional<std::string> hash = saved.HashEntry(name);
    if (hash && shipped != shipped_entries_.end() &&
        shipped->second.contains(name + '\n' + *hash)) {
      continue;
    }
    const std::string shown = "Entry \"" + name + "\" of the bundle \"" + target_file +
                              "\", which you changed while a later level was installed,";
    if (!taken.contains(name) && !given_back_entries_.contains(name)) {
      if (const std::string why = saved.CopyEntryTo(target, name); !why.empty()) {
        complete = FailToExtract(target_file + ' ' + name,
                                 "Failed to copy " + name + " from " + bundle_file + ": " + why);
        continue;
      }
      given_back_entries_.insert(name);
      TellLine(shown + " is back in its place.");
      continue;
    }
    std::string kept;
    try {
      KeepBundleEntry(saved, name, bundle_file,
                      administrators_files::KeptFilesFolder(folders_.FolderOf(kTargetPathVariable) +
                                                            kInstallDataFolder),
                      restoring_level_, kept);
    } catch (const std::exception& error) {
      complete = FailToExtract(kept, ReasonOf(error));
      continue;
    }
    TellLine(shown +
             " cannot go back, as the earlier level has its own there, so it is kept as \"" + kept +
             "\".");
  }
  return complete;
}

// A bundle that could not be written is as it was, with the entries that only the newer level
// has. Only its records know them, so they must come back for the next rollback to remove them.
void FileRestoration::KeepRecordOfStayingEntries() {
  ZORInsBundle& bundle = ZORInsActionFile::GetTargetBundle();
  added_entry_stays_ = std::ranges::any_of(
      removed_entries_, [&](const std::string& entry) { return !bundle.LacksEntry(entry); });
  bundle.CloseReader();
}

bool FileRestoration::CloseTargetBundle() {
  try {
    ZORInsActionFile::CloseBackupArchives();
    return true;
  } catch (const std::exception& error) {
    return FailToExtract(ZORInsActionFile::GetTargetBundle().GetPath(), ReasonOf(error));
  }
}

// The administrator's entries of the bundle stay in it, as the check names them.
void FileRestoration::NameUnrecordedEntries() {
  std::unordered_set<std::string> recorded;
  for (const Files* files : {&older_, &newer_}) {
    for (const auto& [path, file] : *files) {
      if (std::optional<std::string> entry = BundleEntryOf(*file)) {
        recorded.insert(std::move(*entry));
      }
    }
  }
  if (recorded.empty()) return;
  ZORInsBundle& bundle = ZORInsActionFile::GetTargetBundle();
  const std::vector<std::string> entries = unrecorded_entries::List(bundle, recorded);
  if (entries.empty()) return;
  const std::string line = "The bundle \"" + bundle.PathOf(ZORSysRscGetBundleName()) + "\" keeps " +
                           unrecorded_entries::Name(entries);
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
  ZORInsAction::ProgressAddInfo(line);
}

// Told after the files before it, as one thread would have told them.
bool FileRestoration::FailToExtract(const std::string& path, const std::string& reason) {
  TakeAllWritten();
  outcome_.Fail(".ExtractError", {path, reason});
  return false;
}

// Finds what a newer level replaced or removed and no backup held, say because InstBkp was deleted.
// An upgrade that did not finish has not replaced every file that it was to replace.
void FileRestoration::ReportUnsaved() {
  ZORInsBundle& bundle = ZORInsActionFile::GetTargetBundle();
  FileHasher hasher;
  const auto in_replaced_folder = [&](const std::string& path) {
    return std::ranges::any_of(replaced_folders_,
                               [&](const std::string& folder) { return path.starts_with(folder); });
  };
  for (const auto& [path, file] : older_) {
    // A file of the older level below a folder that was a file before the upgrade was not there.
    if (file->doNotCheck || restored_.contains(path) || in_replaced_folder(path)) continue;
    const auto newer = newer_.find(path);
    // An entry that the bundle's filter keeps out is recorded all the same.
    const std::optional<std::string> entry = BundleEntryOf(*file);
    const bool replaced =
        newer != newer_.end() && (newer->second->hash != file->hash ||
                                  (!entry && newer->second->permissions != file->permissions));
    const bool removed = newer == newer_.end();
    if (!replaced && !removed) continue;
    mode_t mode = 0;
    // Only what differs from the older level is lost: an upgrade that was killed early may not
    // have reached it.
    const bool lost =
        entry
            ? replaced && bundle.HasEntry(*entry) && bundle.HashEntry(*entry) != file->hash
            : (replaced && (hasher.Hash(path, mode) != file->hash || mode != file->permissions)) ||
                  !ZORInsIO::Exists(path);
    if (lost) outcome_.Fail(".NoSavedCopy", {path});
  }
  bundle.CloseReader();
}
