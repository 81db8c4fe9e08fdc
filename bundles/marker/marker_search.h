// Where the marker file is.
#pragma once

#include <optional>

#include "system/paths/path.h"

// The first marker file under the folders of `marker_roots`, which are separated by "," or ":";
// only a regular file counts. When there is none, the last candidate, so that using it fails.
// Nothing for a null argument.
std::optional<ZORSysPath> FindMarkerFile(const char* marker_roots);

// The marker file that VEKBundleFMPath forces, if it has a value. The second form also sees the
// application's own variables.
std::optional<ZORSysPath> MarkerFileOfProcessEnvironment();
std::optional<ZORSysPath> MarkerFileOfApplicationEnvironment();
