// What undoing a file action needs of the backups, beside the operations of ZORInsActionFile.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "setupbase/io/path.h"
#include "system/result.h"

struct ZipPreparedFile;
struct ZipRoom;

// As ZORInsActionFile::CloseBackupArchives, but archives that are being read stay open for the next
// action that is undone.
void FinishBackups();

// Where `workers` threads may hold the files that they read and deflate for the backups in
// `backup_folder` until these take them.
ZipRoom MakeBackupRoom(const ZORInsIO::Path& backup_folder, unsigned workers);
// As ZORInsActionFile::AddToBackupArchive, for a file that VEKSysZipFile::Prepare has read.
bool AddToBackupArchive(const ZipPreparedFile& file, const std::string& level,
                        const std::string& variable, const ZORInsIO::Path& backup_folder);
// Whether `status`, of adding `file` to the backup archive of `level` and `variable`, leaves it
// saved. Otherwise queues why not.
bool IsSaved(HRESULT status, const std::string& file, const std::string& level,
             const std::string& variable);

// Makes the folder of one level's backups, `level_folder`, unless it is there.
void MakeLevelFolder(const ZORInsIO::Path& level_folder);
// Says that what is saved in `level_folder` is the only copy of a change that no undo reverses.
void NoteLastingBackup(const ZORInsIO::Path& level_folder);
// Once every file action of this run is undone, and all that they saved is back in place: deletes
// the folders of backups that this run made and that hold only such copies, and InstBkp when it
// ends up empty. Otherwise a rollback would take them for what an earlier rollback could not put
// back. Throws UndeletedBackups when one cannot be deleted.
void DropUndoneRunBackups();

struct UndeletedBackups : std::runtime_error {
  UndeletedBackups(std::string folder, const std::string& reason)
      : std::runtime_error{reason}, folder{std::move(folder)} {}
  std::string folder;
};

// Puts the saved copy of `file` back, with its mode and time. Throws std::runtime_error when it
// cannot.
void RestoreFromBackup(const ZORInsIO::Path& file, const std::string& level,
                       const std::string& variable, const ZORInsIO::Path& target_folder,
                       const ZORInsIO::Path& backup_folder);
