// What makes a commit whole even when it is killed. A commit writes, in one step (beside, synced,
// renamed),
//
//   committing        the level that is committed, one line; then, on a line of its own, the
//                     folder in which the commit keeps the administrator's files that an upgrade
//                     replaced and that could not go back to their places
//
// and from then on that level is committed, whatever the other records still say: any run completes
// the commit before it reads a record. Completing adds the folder of the administrator's files,
// when it holds any, to
//
//   KeptByCommits.txt the folders in which commits kept such files, one a line, the oldest first
//
// which the uninstallation reads to give them back once their places are free; it then marks
// Installed.cmp committed and the records of the lower levels superseded, and deletes the lower
// levels' folders and the backups; the note goes last, so a kill at any step leaves it to be
// completed again. Each step can be made twice.
//
// All take the InstallData folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/vocabulary/version.h"
#include "setupbase/io/path.h"

namespace commit_note {

// Throws when the note cannot be written; nothing has changed then.
void Write(const ZORInsIO::Path& install_data, const ZORInsVersion& level,
           const ZORInsIO::Path& kept_files);

struct Unfinished {
  ZORInsVersion level;
  // Nothing for a note that names no folder.
  std::optional<ZORInsIO::Path> kept_files;
};
// The commit that did not end. Throws when the note cannot be read.
std::optional<Unfinished> FindUnfinished(const ZORInsIO::Path& install_data);

// What completing tells on its way.
struct Observer {
  // A step that failed, in words; the steps after it are made all the same, and the note stays.
  std::function<void(const std::string& line)> failed = [](const std::string&) {};
  // The share of the work, in percent, of the step that has just ended.
  std::function<void(int share)> stepped = [](int) {};
};

// Completes the commit of `level`, which kept the administrator's files in `kept_files`. True when
// it is whole and the note gone.
bool Complete(const ZORInsIO::Path& install_data, const ZORInsVersion& level,
              const std::optional<ZORInsIO::Path>& kept_files, const Observer& observer = {});

// The folders that the commits of the installation named in KeptByCommits.txt, the oldest first;
// none where there is no list. Throws when the list cannot be read.
std::vector<ZORInsIO::Path> ListFoldersOfKeptFiles(const ZORInsIO::Path& install_data);

}  // namespace commit_note
