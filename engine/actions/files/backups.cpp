#include "engine/actions/files/backups.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "engine/actions/files/bundle.h"
#include "engine/actions/files/errors.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/zip_file.h"
#include "engine/core/error_queue.h"
#include "engine/media/layout.h"
#include "platform/bundles/resources.h"
#include "platform/zip/archive.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "system/paths/errors.h"

namespace {

using ZORInsIO::Path;

// Files beyond it are held in files of their own, one for each worker, and beyond those read a
// second time as they are saved.
constexpr std::uint64_t kBytesInMemory = 16 * 1024 * 1024;

// Archives by their path, bundles by their folder.
struct OpenBackups {
  std::map<std::string, VEKSysZipFile> adding;
  std::map<std::string, VEKSysZipFile> reading;
  std::map<std::string, ZORInsBundle> bundles;
  ZORInsBundle target_bundle;
};

// Never destroyed: a bundle's threads must not be met again while the process exits.
OpenBackups& GetOpen() {
  static auto& open = *new OpenBackups;
  return open;
}

// The level folders of the backups that this process made, and those of them that hold a copy of
// a change that no undo reverses.
struct MadeFolders {
  std::set<std::string> made;
  std::set<std::string> lasting;
};

MadeFolders& GetMade() {
  static MadeFolders folders;
  return folders;
}

Path ArchivePath(const std::string& level, const std::string& variable, const Path& backup_folder) {
  const std::string name = level + Path::SepC + variable + kArchiveExtension;
  const std::optional<Path> path = JoinInside(backup_folder, name);
  if (!path) throw FileActionError{DescribeEscape(name, backup_folder.GetPath())};
  return *path;
}

VEKSysZipFile& OpenForAdding(const Path& path) {
  OpenBackups& open = GetOpen();
  const std::string& file = path.GetPath();
  if (const auto known = open.adding.find(file); known != open.adding.end()) return known->second;

  open.reading.erase(file);
  const ZipMode mode = ZORInsIO::Exists(file) ? ZipMode::kAdd : ZipMode::kCreate;
  MakeLevelFolder(path.GetParent());
  if (const HRESULT status = open.adding[file].OpenZip(file, mode); Failed(status)) {
    open.adding.erase(file);
    ZORInsErrorQueue::Push(ZORInsZipFile::DescribeResult(status, file, "OpenZip"),
                           ZORInsErrorQueue::Tech);
    throw FileActionError{"Failed to open ZIP file: " + file};
  }
  return open.adding[file];
}

VEKSysZipFile& OpenForReading(const std::string& file) {
  auto& reading = GetOpen().reading;
  const auto [place, is_new] = reading.try_emplace(file);
  const HRESULT status = is_new ? place->second.OpenZip(file, ZipMode::kReadBackup) : kOk;
  if (Failed(status)) reading.erase(place);
  ZORInsZipFile::CheckResult(status, file, "OpenZip");
  return place->second;
}

}  // namespace

ZORInsBundle& ZORInsActionFile::GetTargetBundle() { return GetOpen().target_bundle; }

ZORInsBundle& ZORInsActionFile::GetBundle(const std::string& level, const Path& backup_folder) {
  const std::string folder = JoinInside(backup_folder, level).value_or(Path{}).GetPath();
  const auto [place, is_new] = GetOpen().bundles.try_emplace(folder);
  if (is_new) place->second.SetPath(folder);
  return place->second;
}

VEKSysZipFile* ZORInsActionFile::GetBackupArchive(const std::string& level,
                                                  const std::string& variable,
                                                  const Path& backup_folder) {
  try {
    return &OpenForAdding(ArchivePath(level, variable, backup_folder));
  } catch (const std::runtime_error& error) {
    ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::Tech);
    return nullptr;
  }
}

bool ZORInsActionFile::AddToBackupArchive(const Path& file, const std::string& level,
                                          const std::string& variable, const Path& target_folder,
                                          const Path& backup_folder) {
  VEKSysZipFile* archive = GetBackupArchive(level, variable, backup_folder);
  return archive != nullptr && IsSaved(archive->AddFile(file.GetPath(), target_folder.GetPath()),
                                       file.GetPath(), level, variable);
}

ZipRoom MakeBackupRoom(const Path& backup_folder, unsigned workers) {
  return {.memory = ZipAllowance{kBytesInMemory},
          .files = ZipAllowance{workers},
          .folder = backup_folder.GetPath(),
          .in_pieces = workers > 1};
}

bool AddToBackupArchive(const ZipPreparedFile& file, const std::string& level,
                        const std::string& variable, const Path& backup_folder) {
  VEKSysZipFile* archive = ZORInsActionFile::GetBackupArchive(level, variable, backup_folder);
  return archive != nullptr && IsSaved(archive->AddPrepared(file), file.path, level, variable);
}

bool IsSaved(HRESULT status, const std::string& file, const std::string& level,
             const std::string& variable) {
  if (Succeeded(status) || status == kAlreadyExists) return true;
  // Looking for what cannot be saved may note failures of its own.
  const std::optional<ZORSysFailure> failure = ZORSysFailureBehind(status);
  if (const auto special = ZORInsIO::FindSpecialEntry(file, /*inside=*/false)) {
    ZORInsErrorQueue::Push(DescribeUnsavable(special->path, special->kind), ZORInsErrorQueue::Tech);
    return false;
  }
  LogFileError("Failed to add \"" + file + "\" to ZIP: " + level + "|" + variable);
  if (failure) ZORSysNoteFailure(*failure);
  ZORInsErrorQueue::Push(ZORInsZipFile::DescribeResult(status, file, "AddFile"),
                         ZORInsErrorQueue::Tech);
  return false;
}

void MakeLevelFolder(const Path& level_folder) {
  if (ZORInsIO::CreateDir(level_folder.GetPath())) GetMade().made.insert(level_folder.GetPath());
}

void NoteLastingBackup(const Path& level_folder) {
  GetMade().lasting.insert(level_folder.GetPath());
}

void DropUndoneRunBackups() {
  FinishBackups();
  GetOpen().reading.clear();
  MadeFolders& folders = GetMade();
  for (const std::string& folder : folders.made) {
    if (folders.lasting.contains(folder)) continue;
    try {
      ZORInsIO::Delete(folder);
      ZORInsIO::DeleteFolderIfEmpty(Path{folder}.GetParent().GetPath());
    } catch (const std::exception& error) {
      throw UndeletedBackups{folder, error.what()};
    }
  }
  folders.made.clear();
}

void RestoreFromBackup(const Path& file, const std::string& level, const std::string& variable,
                       const Path& target_folder, const Path& backup_folder) {
  VEKSysZipFile& archive = OpenForReading(ArchivePath(level, variable, backup_folder).GetPath());
  const std::string name = NameInside(target_folder, file).value_or("");
  ZORInsZipFile::CheckResult(archive.ExtractFile(target_folder.GetPath(), name), file.GetPath(),
                             "ExtractFile");
}

void FinishBackups() {
  OpenBackups& open = GetOpen();
  // Worded at once, while the reason is known.
  std::optional<std::string> first_failure;
  const auto note = [&](HRESULT status, const std::string& path) {
    if (Failed(status) && !first_failure) {
      first_failure = ZORInsZipFile::DescribeResult(status, path, "Close");
    }
    return Succeeded(status);
  };

  for (auto& [path, archive] : open.adding) note(archive.Close(), path);
  open.adding.clear();

  bool entries_saved = true;
  // Named by the bundle's file: its folder holds other files.
  const auto file_of = [](const ZORInsBundle& bundle) {
    return bundle.PathOf(ZORSysRscGetBundleName());
  };
  for (auto& [folder, bundle] : open.bundles)
    entries_saved &= note(StatusOf(bundle.Close()), file_of(bundle));
  open.bundles.clear();

  // Until it is closed, the target bundle's file is the only other copy of the replaced entries.
  if (entries_saved) {
    note(StatusOf(open.target_bundle.Close()), file_of(open.target_bundle));
  } else {
    open.target_bundle.Abandon();
  }
  if (first_failure) throw std::runtime_error{*first_failure};
}

void ZORInsActionFile::CloseBackupArchives() {
  GetOpen().reading.clear();
  FinishBackups();
}
