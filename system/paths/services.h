// What an optional library can tell about paths that are not plain files.
#pragma once

#include <sys/stat.h>

#include <string>

#include "system/result.h"

class VEKUnicodeString;

namespace sysnet {

// kServiceMissing without the library.
HRESULT StatAddress(const std::string& address, struct stat& record);

// For a marked path or a logical name. kNotImplemented without the library.
HRESULT ResolveRealPath(const VEKUnicodeString& path, VEKUnicodeString& real_path);

}  // namespace sysnet
