#include "engine/media/records/rollback_hold.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/logs/loggers.h"
#include "engine/media/layout.h"
#include "engine/media/records/folder_listing.h"
#include "engine/media/records/record_file.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"

namespace rollback_hold {
namespace {

using ZORInsIO::Path;

constexpr char kDraftFolder[] = "rollback.new";
constexpr char kHoldFolder[] = "rollback";
constexpr char kReleasedFolder[] = "rollback.done";

// Set only between Take and Release or PutBack, while this process reloads the records. Engine
// thread only.
bool taken_here = false;

Path BackupFolder(const Path& install_data) { return install_data.GetParent() + kBackupFolder; }

// The rollback is whole. The backup folders that it emptied go before the mark that says so, which
// a next run finds should a kill come first.
void DeleteReleased(const Path& install_data) {
  ZORInsIO::RemoveEmptyDirectories(BackupFolder(install_data).GetPath());
  ZORInsIO::Delete((install_data + kReleasedFolder).GetPath());
}

// Where an entry is kept in the hold: under the name of the folder that it comes from.
Path PlaceInHold(const Path& install_data, const Path& entry) {
  const Path origin = entry.GetParent();
  if (origin != install_data && origin != BackupFolder(install_data)) {
    throw std::invalid_argument{"Not a level's entry: " + entry.GetPath()};
  }
  return install_data + kHoldFolder + origin.GetFileName() + entry.GetFileName();
}

void MoveBack(const Path& from, const Path& to) {
  const std::vector<std::string> names =
      folder_listing::ListNames(from, ZORInsIO::kAnyType, folder_listing::WhenMissing::kListEmpty);
  if (!names.empty()) ZORInsIO::CreateDir(to.GetPath());
  for (const std::string& name : names) {
    ZORInsIO::Rename((from + name).GetPath(), (to + name).GetPath());
  }
}

}  // namespace

void Take(const Path& install_data) {
  const Path draft = install_data + kDraftFolder;
  ZORInsIO::Delete(draft.GetPath());
  ZORInsIO::CreateDir(draft.GetPath());
  ZORInsIO::Copy((install_data + kInstalledComponentsFile).GetPath(),
                 (draft + kInstalledComponentsFile).GetPath());
  ZORInsIO::Rename(draft.GetPath(), (install_data + kHoldFolder).GetPath());
  taken_here = true;
}

void SetAside(const Path& install_data, const Path& entry) {
  const Path place = PlaceInHold(install_data, entry);
  ZORInsIO::CreateDir(place.GetParent().GetPath());
  ZORInsIO::Rename(entry.GetPath(), place.GetPath());
}

void Release(const Path& install_data) {
  // The records that the rollback set aside and wrote must be on disk before the hold goes.
  for (const Path& folder : {install_data, BackupFolder(install_data)}) {
    if (ZORInsIO::Exists(folder.GetPath())) ZORInsIO::SyncFolder(folder.GetPath());
  }
  const Path released = install_data + kReleasedFolder;
  ZORInsIO::Rename((install_data + kHoldFolder).GetPath(), released.GetPath());
  taken_here = false;
  try {
    DeleteReleased(install_data);
  } catch (const std::exception& error) {
    // The rollback is whole, and nothing reads what is left.
    ZORInsLoggers::LogLine(ZORInsLoggers::Everything, error.what());
  }
}

void PutBack(const Path& install_data) {
  const Path hold = install_data + kHoldFolder;
  for (const auto& [origin, folder] : {std::pair{kInstallDataFolder, install_data},
                                       std::pair{kBackupFolder, BackupFolder(install_data)}}) {
    MoveBack(hold + origin, folder);
    ZORInsIO::Delete((hold + origin).GetPath());
  }
  if (const Path components = hold + kInstalledComponentsFile;
      IsRecordPresent(components.GetPath())) {
    ZORInsIO::Rename(components.GetPath(), (install_data + kInstalledComponentsFile).GetPath());
  }
  taken_here = false;
}

void DeleteUnread(const Path& install_data) {
  ZORInsIO::Delete((install_data + kDraftFolder).GetPath());
  if (ZORInsIO::GetTypeIfPresent((install_data + kReleasedFolder).GetPath())) {
    DeleteReleased(install_data);
  }
}

bool IsLeftBehind(const Path& install_data) {
  return !taken_here && IsRecordPresent((install_data + kHoldFolder).GetPath());
}

}  // namespace rollback_hold
