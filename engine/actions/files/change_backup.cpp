#include "engine/actions/files/change_backup.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/actions/action.h"
#include "engine/actions/files/action_results.h"
#include "engine/actions/files/administrators_files.h"
#include "engine/actions/files/backups.h"
#include "engine/actions/files/errors.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/installed_files.h"
#include "engine/actions/files/list_file.h"
#include "engine/actions/files/target_folders.h"
#include "engine/media/layout.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "system/paths/errors.h"

namespace {

using ZORInsIO::Path;

struct SavedChanges {
  // Saved, or noted as missing, by this run.
  std::unordered_set<std::string> kept;
  // What the file action of this run installed where nothing was.
  std::unordered_set<std::string> installed_anew;
  // The files that other actions of this run noted as made where nothing was.
  std::unordered_set<std::string> made;
  // The names of each list of what was not there, as read once and noted since: a run that takes
  // up a killed one must not save what that one made as if it had been there before.
  std::unordered_map<std::string, std::unordered_set<std::string>> created;
};

SavedChanges& Changes() {
  static SavedChanges changes;
  return changes;
}

// What the running rollback put back: files, and the folders of the installation, whole; apart
// from the changes, which the file action forgets when it starts.
struct GivenBackPaths {
  std::unordered_set<std::string> files;
  std::vector<std::string> folders;
};

GivenBackPaths& GivenBack() {
  static GivenBackPaths given_back;
  return given_back;
}

// By the names alone: a ".." that leads out of the folder leads out.
bool IsOrIsInside(const std::string& path, const std::string& folder) {
  return path == folder || ZORInsIO::NameInside(Path{folder}, Path{path}).has_value();
}

// Whether the running rollback gave back the file at `path` or, with `inside`, one below it.
bool IsGivenBack(const std::string& path, bool inside) {
  const GivenBackPaths& given_back = GivenBack();
  if (given_back.files.contains(path)) return true;
  if (std::ranges::any_of(given_back.folders,
                          [&](const std::string& folder) { return IsOrIsInside(path, folder); })) {
    return true;
  }
  if (!inside) return false;
  const auto below = [&](const std::string& given) { return IsOrIsInside(given, path); };
  return std::ranges::any_of(given_back.files, below) ||
         std::ranges::any_of(given_back.folders, below);
}

bool LeavesGivenBack(const Path& path, const std::string& shown, bool inside) {
  if (!IsGivenBack(path.GetPath(), inside)) return false;
  ZORInsLoggers::LogLine(ZORInsLoggers::Actions,
                         "File \"" + shown +
                             "\" stays as the rollback gave it back: what the action would change "
                             "there is the older level's own.");
  return true;
}

// Where a changed file belongs among the folders of the installation.
struct Place {
  std::string variable;
  Path folder;
  std::string name;  // Relative to `folder`.
};

// The innermost target folder that holds `path`, among TARGET_PATH and those of the records.
std::optional<Place> PlaceOf(TargetFolders& folders, const InstalledFilesContainer& installed,
                             const Path& path) {
  std::vector<std::string> variables{kTargetPathVariable};
  for (const auto& [variable, value] : installed.GetRecordedValues()) variables.push_back(variable);
  std::optional<Place> place;
  for (const std::string& variable : variables) {
    Path folder;
    try {
      folder = folders.FolderOf(variable);
    } catch (const std::exception&) {
      continue;  // A variable that this level no longer has keeps no file that it changes.
    }
    if (folder.IsEmpty()) continue;
    const std::optional<std::string> name = NameInside(folder, path);
    if (!name || name->empty()) continue;
    if (!place || folder.GetPath().size() > place->folder.GetPath().size()) {
      place = Place{variable, folder, *name};
    }
  }
  return place;
}

class CreatedList {
 public:
  CreatedList(const Path& backup_folder, const std::string& level, const std::string& variable)
      : path_{(backup_folder + level + (variable + kCreatedListExtension)).GetPath()} {}

  bool Contains(const std::string& name) { return Names().contains(name); }

  // Each name is on disk before the call returns.
  void Add(const std::vector<std::string>& names) {
    std::string lines;
    for (const std::string& name : names) {
      if (name.find('\n') != std::string::npos) {
        throw FileActionError{"The name \"" + name + "\" cannot be noted for a rollback."};
      }
      lines += name + '\n';
    }
    MakeLevelFolder(Path{path_}.GetParent());
    list_file::Append(path_, lines, /*sync=*/true);
    Names().insert(names.begin(), names.end());
  }

 private:
  std::unordered_set<std::string>& Names() {
    const auto [place, is_new] = Changes().created.try_emplace(path_);
    if (is_new) {
      for (std::string& name : ReadCreatedNames(path_)) place->second.insert(std::move(name));
    }
    return place->second;
  }

  std::string path_;
};

// The names of `path`, the folders missing on the way to it first, a folder's with a '/' behind.
std::vector<std::string> MissingNames(const Place& place, const Path& path, bool is_folder) {
  std::vector<std::string> names;
  for (Path folder = path.GetParent(); !ZORInsIO::GetTypeIfPresent(folder.GetPath());
       folder = folder.GetParent()) {
    const std::optional<std::string> name = NameInside(place.folder, folder);
    if (!name || name->empty()) break;
    names.insert(names.begin(), *name + Path::SepC);
  }
  names.push_back(is_folder ? place.name + Path::SepC : place.name);
  return names;
}

// What a change does at a path.
enum class Change {
  kWrite,      // Writes the file: what is there is saved.
  kMakeFile,   // Makes a file of its own, or finds one of the administrator's, which it leaves.
  kMakeFolder  // As kMakeFile, for a folder.
};

void Keep(const ZORInsAction& action, const std::string& file, const std::string& shown,
          Change change) {
  const bool is_folder = change == Change::kMakeFolder;
  if (ZORInsAction::GetInstallMode() != ZORInsEnum::InstallMode::Upgrade || file.empty()) return;
  const Path path{file};
  SavedChanges& changes = Changes();
  if (changes.kept.contains(path.GetPath())) return;
  // It is the new level's, and nothing is kept of it; but once edited, only the list tells that the
  // upgrade made it where nothing was, should the upgrade not finish.
  const bool anew = changes.installed_anew.contains(path.GetPath());
  if (anew && change != Change::kWrite) return;
  InstalledFilesContainer& installed = InstalledFilesContainer::GetInstance(action);
  TargetFolders folders{action};
  folders.Recall(installed.GetRecordedValues());
  const std::optional<Place> place = PlaceOf(folders, installed, path);
  if (!place) {
    ZORInsLoggers::LogLine(ZORInsLoggers::Everything,
                           "File \"" + shown +
                               "\" is outside the installation's folders: a rollback cannot give "
                               "back what the upgrade changes in it.");
    return;
  }
  const InstalledFile* recorded = installed.Find(place->variable, place->name);
  const ZORInsVersion* level = recorded ? recorded->level.get() : installed.GetNewestLevel();
  if (level == nullptr) return;

  const Path backup_folder = folders.BackupFolder();
  // Only the file action undoes its work.
  NoteLastingBackup(backup_folder + level->GetText());
  CreatedList created{backup_folder, level->GetText(), place->variable};
  const std::string name = is_folder ? place->name + Path::SepC : place->name;
  if (created.Contains(name)) {
    // Made by the run that this one takes up.
  } else if (anew) {
    created.Add({name});
  } else if (ZORInsIO::GetTypeIfPresent(path.GetPath())) {
    // No level's records know it, so only this list brings it to the uninstallation and the
    // commit, which delete the backups.
    // What still holds an action's result is the installation's own, which the backup keeps only
    // for a rollback.
    if (change == Change::kWrite && recorded == nullptr &&
        !action_results::IsLeftByInstallation(action, path.GetPath())) {
      try {
        administrators_files::Note(backup_folder + level->GetText(), place->variable, place->name);
      } catch (const std::exception& error) {
        throw FileActionError{"File \"" + shown +
                              "\" is not changed, as it cannot be saved first: " + error.what()};
      }
    }
    if (change == Change::kWrite &&
        !ZORInsActionFile::AddToBackupArchive(path, level->GetText(), place->variable,
                                              place->folder, backup_folder)) {
      throw FileActionError{"File \"" + shown + "\" is not changed, as it cannot be saved first."};
    }
  } else {
    created.Add(MissingNames(*place, path, is_folder));
    if (!is_folder) changes.made.insert(path.GetPath());
  }
  changes.kept.insert(path.GetPath());
}

}  // namespace

bool SaveBeforeChange(const ZORInsAction& action, const std::string& path,
                      const std::string& shown) {
  if (!path.empty() && LeavesGivenBack(Path{path}, shown, /*inside=*/false)) return false;
  Keep(action, path, shown, Change::kWrite);
  return true;
}

bool SaveBeforeRemoving(const ZORInsAction& action, const std::string& path,
                        const std::string& shown) {
  if (!path.empty() && LeavesGivenBack(Path{path}, shown, /*inside=*/true)) return false;
  Keep(action, path, shown, Change::kWrite);
  if (ZORInsIO::GetTypeIfPresent(path) != ZORInsIO::Type::Directory) return true;
  ZORInsIO::FindFile entry{path, ZORInsIO::kAnyType};
  for (; !entry.End(); entry.Next()) {
    const std::string inside = entry.GetPath();
    std::ignore = SaveBeforeRemoving(action, inside, path == shown ? inside : shown);
  }
  if (entry.GetError() != 0) {
    throw FileActionError{"Folder \"" + shown + "\" cannot be read, so it is not removed: " +
                          ZORInsSys::GetErrnoMessage(entry.GetError())};
  }
  return true;
}

void NoteBeforeMaking(const ZORInsAction& action, const std::string& path, const std::string& shown,
                      bool is_folder) {
  Keep(action, path, shown, is_folder ? Change::kMakeFolder : Change::kMakeFile);
}

void NoteInstalledAnew(const std::string& path) {
  Changes().installed_anew.insert(Path{path}.GetPath());
}

bool WasInstalledAnew(const std::string& path) {
  return Changes().installed_anew.contains(Path{path}.GetPath());
}

bool WasMadeByThisRun(const std::string& path) {
  return Changes().made.contains(Path{path}.GetPath());
}

void ForgetSavedChanges() { Changes() = {}; }

void NoteGivenBack(const std::string& path) { GivenBack().files.insert(Path{path}.GetPath()); }

void NoteFolderGivenBack(const std::string& folder) {
  GivenBack().folders.push_back(Path{folder}.GetPath());
}

void ForgetGivenBack() { GivenBack() = {}; }

std::vector<std::string> ReadCreatedNames(const std::string& list) {
  std::vector<std::string> names;
  const std::optional<std::string> text = ZORInsIO::ReadWholeFile(list);
  if (!text) {
    if (errno == ENOENT) return names;
    ZORInsIO::ThrowLastError("Cannot read ", list);
  }
  // A line that a kill cut short was never acted on.
  std::string_view rest{*text};
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
       rest.remove_prefix(end + 1)) {
    if (end != 0) names.emplace_back(rest.substr(0, end));
  }
  return names;
}
