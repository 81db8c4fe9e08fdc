// Paths that lie around a given file or folder, and whether they are there.
#pragma once

#include <string>

#include "system/paths/path.h"

// The folder that holds `path`: "." for a bare name.
ZORSysPath FolderOf(const ZORSysPath& path);

// The working name beside `path`: /a/b gives /a/~b. Invalid when that would be too long.
ZORSysPath WorkingNameOf(const ZORSysPath& path);

// Only what is known not to be there: any other doubt, such as a folder that cannot be searched,
// answers false.
bool IsMissing(const std::string& path);

// A link whose target is missing.
bool IsDanglingLink(const std::string& path);
