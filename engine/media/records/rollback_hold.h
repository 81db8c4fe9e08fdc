// What lets a rollback that was killed be taken back. While a rollback runs, InstallData holds
//
//   rollback.new/               the hold, while it is written
//   rollback/Installed.cmp      the installed components from before the rollback
//   rollback/InstallData/       the newer level's records and folders, set aside at the end
//   rollback/InstBkp/           the backup folders that the rollback used up, set aside likewise
//   rollback.done/              what was set aside, once the rollback is whole, until it is deleted
//
// A rollback changes Installed.cmp alone before it has restored every file and run its actions, so
// the hold can always bring back the newer level, and the rollback can be made again: nothing that
// it needs is deleted before the hold is released. Each step is one rename, so a kill leaves either
// the hold or a finished rollback. Once put back, the hold stays empty until a rollback is whole:
// the files are partly those of the earlier level meanwhile. Folder names that are not levels keep
// the records' readers away.
//
// All take the InstallData folder and throw when a file cannot be moved or deleted, or when the
// system cannot tell whether an entry is there.
#pragma once

#include "setupbase/io/path.h"

namespace rollback_hold {

// Copies Installed.cmp into a new hold, before a rollback changes anything. An empty hold is
// replaced.
void Take(const ZORInsIO::Path& install_data);
// Moves an entry of InstallData or of the backup folder into the hold.
void SetAside(const ZORInsIO::Path& install_data, const ZORInsIO::Path& entry);
// The rollback is whole: deletes the hold and all that was set aside, and the backup folders that
// it left empty.
void Release(const ZORInsIO::Path& install_data);
// Puts back all that the hold keeps, Installed.cmp last, and leaves it empty.
void PutBack(const ZORInsIO::Path& install_data);

// Deletes what no one will read: a hold that was never whole, and a released one with the backup
// folders that its rollback left empty.
void DeleteUnread(const ZORInsIO::Path& install_data);
// Whether a rollback of another process left its hold, full or put back: it did not end.
bool IsLeftBehind(const ZORInsIO::Path& install_data);

}  // namespace rollback_hold
