// The administrator's own files that an upgrade replaced: no installed level knows them, so no
// level's records or checks do, and only the upgrade's backups hold them. They are saved in InstBkp
// as the installed files that an upgrade replaces are, and listed beside the archive that holds
// them,
//
//   InstBkp/<level>/AdministratorFiles.txt   one entry a line: the target variable, a tab, and the
//                                            entry's name in <variable>.zip, with "\" and a line
//                                            feed in the name written as "\\" and "\n"
//
// so that the uninstallation, which deletes InstBkp, gives them back. A line is written before its
// entry is saved, and a name that the archive lacks is passed over. A rollback that cannot give
// back her edits of a later level's files lists them as well, since the records then know only the
// older level. An uninstallation notes in the
// same form what it gives back, before the entry is in its place,
//
//   InstallData/GivenBack.txt                the administrator's entries that are back in their
//                                            places; the records' files that were there are gone
//
// so that a run that takes up the uninstallation after a kill or a failure leaves them there: the
// records still name an installed file at each of those places until they are dropped, with the
// list.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "setupbase/io/path.h"

class TargetFolders;

namespace administrators_files {

// Beside the archives of a level in InstBkp: the list of the administrator's entries.
inline constexpr char kListFile[] = "AdministratorFiles.txt";

// In InstallData: what an uninstallation has given back.
inline constexpr char kGivenBackFile[] = "GivenBack.txt";

// Below a run's log folder: the entries that had no place to go back to.
inline constexpr char kSavedFilesFolder[] = "SavedFiles";

// Where a run keeps the administrator's files that have no place to go back to: below its log
// folder, or, when that could not be moved into the target, below the place in `install_data`
// that it would have had. What the run keeps is the only copy, so it stays in the target.
ZORInsIO::Path KeptFilesFolder(const ZORInsIO::Path& install_data);

// Lists the entry `name` of the archive of `variable` in `level_folder`, which it makes when
// missing. Throws, naming the list, when it cannot.
void Note(const ZORInsIO::Path& level_folder, const std::string& variable, const std::string& name);

// The entry names of a level's archives, by target variable.
using Names = std::map<std::string, std::vector<std::string>>;

// Puts each listed entry of the levels in `backup_folder` back in its place, the oldest level's
// first, and names it on the screen. Where something else has taken the place, the entry goes below
// `elsewhere` instead, under its variable and name. Gives the entries (or archives) that could not
// be put anywhere, each as its place in quotes and why, with a line in the Errors log for each:
// nothing when every entry is back or kept. A list that cannot be read is among them, and its
// entries stay in the archives. `writer_killed` when an upgrade that was saving into
// the archives did not finish: each is completed from its entries before it is read. With
// `given_back`, each entry is listed there before it is put in its place, and a listed one that
// stands in its place is taken for back already. The entries of `also`, by the name of their
// level's folder, are given back as though listed.
std::vector<std::string> GiveBack(TargetFolders& folders, const ZORInsIO::Path& backup_folder,
                                  const ZORInsIO::Path& elsewhere, bool writer_killed = false,
                                  const std::optional<ZORInsIO::Path>& given_back = std::nullopt,
                                  const std::map<std::string, Names>& also = {});

// For a rollback past the level of `level_folder`, whose records do not know its entries: puts
// back, or keeps below `elsewhere`, each entry of its list and of `also`, but for those of
// `passed_over` (what that level's actions wrote where nothing was, say), as GiveBack does, and
// gives what could not be put anywhere.
std::vector<std::string> GiveBackLevel(TargetFolders& folders, const ZORInsIO::Path& level_folder,
                                       const ZORInsIO::Path& elsewhere, bool writer_killed,
                                       const Names& also, const Names& passed_over = {});

// For a message on the screen: the first few of what GiveBack could not put anywhere, and how many
// more there are.
std::string NameUnreturned(const std::vector<std::string>& unreturned);

// The full paths of the places that the list `given_back` names: nothing for a missing list.
// Throws, naming the list, when it cannot be read.
std::set<std::string> ReadGivenBack(TargetFolders& folders, const ZORInsIO::Path& given_back);

// After the files of an upgrade were undone, puts each entry of the list of `level_folder` back
// where nothing is in its place, and then forgets the list: the entries are where they were
// before the upgrade, and what InstBkp keeps of them is only a copy. Keeps the list and gives
// false, with a line in the Errors log for each, when an entry could not be put back.
bool PutBack(TargetFolders& folders, const ZORInsIO::Path& level_folder);

// A file that a run kept below a folder such as a log folder's kSavedFilesFolder, as GiveBack
// keeps them: `folder`/<variable>/<name>.
struct Kept {
  std::string path;
  std::string variable;
  std::string name;
};
// Throws when the folder cannot be read.
std::vector<Kept> ListKept(const ZORInsIO::Path& folder);

// Moves each file kept below `folder` back to its place where nothing is there, listing it in
// `given_back` first, and names the others, and the entries of the resource bundle kept below
// `folder`/<bundle name>, on the screen where they stay. Gives those that could
// not be moved (or the folder, when it cannot be read), each as its path in quotes and why, as
// GiveBack does: they stay where they are kept.
std::vector<std::string> GiveBackKept(TargetFolders& folders, const ZORInsIO::Path& folder,
                                      const ZORInsIO::Path& given_back);

}  // namespace administrators_files
