// What an uninstallation leaves of the InstallData folder: the logs of every run, its own included,
// in the folder "log", and nothing that says the installation exists, so that the next run in the
// target is a first installation. The records go one by one, so a mark says first that whatever is
// left of them is void:
//
//   uninstalled/     present while the records go
//
// All take the InstallData folder. The two that delete throw when an entry cannot be listed or
// deleted; the mark then stays.
#pragma once

#include "setupbase/io/path.h"

namespace uninstalled {

// Deletes all but the logs.
void DropRecords(const ZORInsIO::Path& install_data);
// Completes a DropRecords that was cut short. Must precede any reading of the records.
void CompleteDrop(const ZORInsIO::Path& install_data);

}  // namespace uninstalled
