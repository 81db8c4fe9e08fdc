// Removing files and folder trees without ever following a link.
#pragma once

#include <string>

#include "system/result.h"

namespace sysnet {

// `path` is in the system's bytes. See ZORSysPath::Remove for the rest.
HRESULT RemovePath(std::string path, bool recursive);

}  // namespace sysnet
