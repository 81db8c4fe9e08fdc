// The environment that the installer expects from its launcher.
#pragma once

#include <string>

#include "setupbase/io/path.h"

namespace launcher {

// Sets a variable, and saves what it held as ZOR_BAK_<name>, from which the installer rebuilds the
// administrator's environment for the programs that it starts. The copy that an outer launcher
// saved is kept.
void Export(const std::string& name, const std::string& value);

// Exports the places of the media, its volumes and the installer, and the defaults of the log
// switches and the temporary folder.
void ExportInstallerEnvironment(const ZORInsIO::Path& media, const ZORInsIO::Path& installer);

}  // namespace launcher
