// Paths that lie around a given file or folder.
#pragma once

#include "system/paths/path.h"

// The folder that holds `path`: "." for a bare name.
ZORSysPath FolderOf(const ZORSysPath& path);

// The working name beside `path`: /a/b gives /a/~b. Invalid when that would be too long.
ZORSysPath WorkingNameOf(const ZORSysPath& path);
