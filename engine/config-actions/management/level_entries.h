// The files and folders of an installation that are named after a level.
#pragma once

#include <string>
#include <vector>

#include "engine/vocabulary/version.h"
#include "setupbase/io/path.h"

struct LevelEntry {
  ZORInsVersion level;
  std::string name;
  std::string path;
};

// Both give the lowest level first and pass over other names. A missing folder is empty; one that
// cannot be listed throws.
std::vector<LevelEntry> ListLevelFolders(const ZORInsIO::Path& folder);
std::vector<LevelEntry> ListLevelRecords(const ZORInsIO::Path& install_data);
// The answers that the runs of a level left in InstallData, "UserIntentions_<type>_<level>.xml"
// and its kinds for other runs than an upgrade.
std::vector<LevelEntry> ListLevelAnswers(const ZORInsIO::Path& install_data);
