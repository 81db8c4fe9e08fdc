// What the installation's own actions (the configuration writers, a launched program's output, a
// folder copy) left in the files they wrote, so that the uninstallation, the commit and the check
// can tell such a file from the administrator's: one that still holds what an action left is the
// installation's, one that holds anything else is hers.
//
//   InstallData/<level>/ActionResults.txt   one line an event, the fields separated by tabs:
//     W <variable> <name> <origin>                          an action is about to write the file
//     R <variable> <name> <origin> <hash> <size> <mode>     what it left there
//     T <variable> <name>                                   a working copy that an action makes
//
// <name> is relative to the folder of <variable>, with "\", a tab and a line feed written as "\\",
// "\t" and "\n"; <hash> is the SHA-256 of media.db's files, <mode> the permission bits in octal.
// <origin> says what stood at the place before the installation first wrote it:
//     made       nothing: the installation made the file
//     saved      a file that the upgrade's backup keeps, which an uninstallation gives back
//     replaced   a file that nothing keeps
// and a later write keeps the origin while the file still holds what the installation left. The
// newest level's last line for a name tells; a W line that no R line follows is a write that a kill
// stopped. Lines are appended, each before what it announces; a line that a kill cut short names
// nothing. A commit, which deletes the lower levels' folders, carries their lines to its level
// first. Records that an earlier build wrote have no such list: their files are judged as before.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/vocabulary/version.h"
#include "setupbase/io/path.h"

class ZORInsAction;
class TargetFolders;

namespace action_results {

inline constexpr char kListFile[] = "ActionResults.txt";

enum class Origin { kMade, kSaved, kReplaced };

struct Result {
  std::string level;
  bool written = false;  // An R line: hash, size and mode are known. Else a write was stopped.
  Origin origin = Origin::kReplaced;
  std::string hash;
  std::uint64_t size = 0;
  unsigned mode = 0;
};

// By variable and name. The working copies are apart: they are never the administrator's.
struct Results {
  std::map<std::pair<std::string, std::string>, Result> files;
  std::set<std::pair<std::string, std::string>> working_copies;
  bool listed = false;  // Some level of the records has a list.
};

// For an action that is about to write the file at `path`, and the working copies (`working`)
// that its writer makes beside it: notes each in the list of the running level, once the records
// have a folder, so that a kill after the write leaves a file that is known. Nothing for a path
// outside the installation's folders, nor in an uninstallation or a software management. Throws
// when the line cannot be written: the write must not happen then.
void NoteWriting(const ZORInsAction& action, const std::string& path,
                 const std::vector<std::string>& working = {});

// After the action ran: notes what it left in each file that NoteWriting announced, and makes the
// list last. Throws when it cannot.
void NoteWritten(const ZORInsAction& action);

// Whether the file at `path` holds what an action of the installation left there, or one that a
// kill stopped was writing: it is not the administrator's, whatever its records say.
bool IsLeftByInstallation(const ZORInsAction& action, const std::string& path);

// Whether something stands at `working`, a name at which an action's writer makes its working copy,
// that no action of the installation noted as its copy there: a file of the media, say, which the
// writer would remove. False where the records cannot tell (no records folder yet, a path outside
// the installation's folders, an uninstallation).
bool IsAnothersAtWorkingName(const ZORInsAction& action, const std::string& working);

// The results of every level below `install_data`, a higher level's over a lower one's. Throws when
// a list cannot be read.
Results Read(const ZORInsIO::Path& install_data);
// As Read, with only the levels up to `level`: the results as they stood while it was installed.
Results ReadUpTo(const ZORInsIO::Path& install_data, const std::optional<ZORInsVersion>& level);

// Whether `file` still holds what `result` says an action left. A write that a kill stopped counts
// as such only with `unfinished`, while the run that it belongs to has not ended: once it has, the
// action left no file there, and one that stands there now is another's.
bool StillHolds(const Result& result, const std::string& file, bool unfinished);

// Writes the results of every level into the list of `level`, whole or not at all, before a commit
// deletes the lower levels' folders. Throws when it cannot.
void CarryOver(const ZORInsIO::Path& install_data, const std::string& level);

// Once a run has written its records: leaves one line for each file in the list of `level`, whole
// and synced, or throws. Nothing without a list.
void Compact(const ZORInsIO::Path& install_data, const std::string& level);

// For the uninstallation's closing count: the files that an action of the installation wrote and
// that the administrator changed since, which stay as hers.
void NoteChangedSince(const std::string& path);
const std::set<std::string>& ChangedSince();

}  // namespace action_results
