// How InstallData/incomplete comes and goes. Each is one rename, so a kill leaves a target that is
// as it was, or interrupted with a whole snapshot, or finished.
//
//   incomplete.new/       the first snapshot, while it is written
//   incomplete/final/     the final records, while they are written
//   finishing/            "incomplete" once those are whole, until they are in their places
//   finishing/replaced/   the records that they replace, until all of them are in place
//
// The rename of "incomplete" to "finishing" is the commit: from then on the folder is at the new
// level, and any run completes the moves before it reads a record. A commit that fails in the moves
// takes them back and renames "finishing" again, so that a failed run leaves the level it found,
// with its snapshot to resume.
//
// All take the InstallData folder, and throw when a file cannot be moved or deleted.
#pragma once

#include <string>

#include "setupbase/io/path.h"

namespace snapshot {

// Where the snapshot is written: "incomplete", or the draft while there is none.
ZORInsIO::Path Folder(const ZORInsIO::Path& install_data);
// Makes the draft, if there is one, the snapshot.
void PublishDraft(const ZORInsIO::Path& install_data);
void DiscardDraft(const ZORInsIO::Path& install_data);
// Withdraws the published snapshot of a run that was undone: it becomes the draft again, which no
// run takes for an interrupted one, and goes.
void Withdraw(const ZORInsIO::Path& install_data);

// Returns an empty folder for the final records.
ZORInsIO::Path PrepareFinalRecords(const ZORInsIO::Path& install_data);
// Puts them in place of the snapshot. When that fails, what moved goes back and the snapshot stays;
// only a failure of that too leaves the commit to CompleteCommit.
void CommitFinalRecords(const ZORInsIO::Path& install_data);
// Completes a commit that was killed. Must precede any reading of the records.
void CompleteCommit(const ZORInsIO::Path& install_data);

// The folder that describes the media named `media` at `level`: its own below InstallData or, where
// a run that did not finish was stopped before that was whole, the snapshot's copy of the same
// media, which is what that run writes there. Never throws.
ZORInsIO::Path DescriptionFolder(const ZORInsIO::Path& install_data, const std::string& level,
                                 const std::string& media);

// Whether the folder holds no more than a run leaves that installed nothing: the logs, which an
// uninstallation leaves, and the journal, draft and media descriptions of a first installation that
// failed or was killed before its snapshot was published. False for a folder that cannot be read;
// never throws.
bool HoldsNoInstallation(const ZORInsIO::Path& install_data);

}  // namespace snapshot
