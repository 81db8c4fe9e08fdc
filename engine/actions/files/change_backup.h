// What an upgrade keeps of a file before an action other than the file action replaces or changes
// it, so that a rollback gives it back.
//
//   <target>/InstBkp/<level>/<variable>.zip       the file as it was before the upgrade changed it
//   <target>/InstBkp/<level>/<variable>.created   what was not there: one name a line, relative to
//                                                  the variable's folder, a folder's with a '/'
//
// <level> is that of the installed file's record, else the newest installed level; <variable> is
// the target variable of the innermost folder that holds the file. The file goes into the archive
// in which the file action saves what it replaces, so a file that both change is saved once, before
// the first change. A name is on disk before anything is made there.
#pragma once

#include <string>
#include <vector>

class ZORInsAction;

// In an upgrade, saves what is at `path` (with its owner and mode) or notes that nothing is, along
// with the folders missing on the way to it, the first time that the run asks for the path; else
// does nothing. Nothing is kept of a file that this upgrade installed where nothing was, which a
// rollback removes with the rest of the newer level, nor of one outside the installation's folders,
// which is logged. `shown` is how messages name the path. Throws FileActionError, with the reason
// queued or in its text, when the file or the name cannot be kept: the change must not be made.
// Returns false, and keeps nothing, for a file that the running rollback gave back (NoteGivenBack,
// NoteFolderGivenBack): it is as the older level left it, with the administrator's edits, so the
// actions of that level that the rollback runs again must leave it as it is.
[[nodiscard]] bool SaveBeforeChange(const ZORInsAction& action, const std::string& path,
                                    const std::string& shown);

// As SaveBeforeChange, for what is about to be removed: a folder is saved with all that it holds,
// links not followed, the folder's own entry first. False for a folder that holds a file that the
// running rollback gave back, too.
[[nodiscard]] bool SaveBeforeRemoving(const ZORInsAction& action, const std::string& path,
                                      const std::string& shown);

// As SaveBeforeChange, for a folder or a working file that is about to be made: what is there is
// left as it is, and a missing one is noted, so that a rollback removes it (a folder once nothing
// is left in it). A writer that a kill stops may leave its working file beside the one it rewrites.
void NoteBeforeMaking(const ZORInsAction& action, const std::string& path, const std::string& shown,
                      bool is_folder);

// For the file action: this run installed a file at `path` where nothing was.
void NoteInstalledAnew(const std::string& path);
// Whether it did, for the actions that write the file after it.
bool WasInstalledAnew(const std::string& path);
// For the file action: whether an earlier action of this run made the file at `path` where nothing
// was. It is the new level's, not the administrator's.
bool WasMadeByThisRun(const std::string& path);

// Forgets what this run has saved and noted.
void ForgetSavedChanges();

// For a rollback: the file at `path` is back as it was before the upgrade, until ForgetGivenBack.
void NoteGivenBack(const std::string& path);
// For a rollback: all that `folder` holds is back, from the backups of the upgrades that it undid.
void NoteFolderGivenBack(const std::string& folder);
void ForgetGivenBack();

// The names in a list of what was not there, in the order they were noted, without a last line
// that a kill cut short. Nothing for a missing list; throws when it cannot be read.
std::vector<std::string> ReadCreatedNames(const std::string& list);
