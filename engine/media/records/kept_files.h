// What a successful uninstallation leaves of an installation besides its logs: the files that the
// administrator added or changed since an action of the installation wrote them, and those that
// actions of an earlier build wrote, which no record tells from hers. It names them on the screen,
// those that actions wrote apart, and in a list beside its logs,
//
//   InstallData/log/<run>/KeptFiles.txt   one path a line, relative to the target
//
// so that a later first installation can take the folder for one that holds nothing but those.
#pragma once

#include <string>
#include <vector>

#include "setupbase/io/path.h"

namespace kept_files {

// Names what is left below `target`, InstallData aside, and below each of the folders
// `beside_target` that the installation's files went to, and lists what is left in the target in
// `log_folder`. Throws when a folder cannot be read; a list that cannot be written is named on the
// screen with why.
void Report(const ZORInsIO::Path& target, const std::string& log_folder,
            const std::vector<std::string>& beside_target = {});
// Whether everything below `target`, InstallData aside, is named by the list of an earlier
// uninstallation. False for a folder that cannot be read; never throws.
bool HoldsOnlyKeptFiles(const ZORInsIO::Path& target);

}  // namespace kept_files
