// The well-known folders, in UTF-8. Each is null while its variable is unset, and then stays fixed.
#pragma once

namespace sysnet {

inline constexpr char kTemporaryFolder[] = "/tmp";

const char* HomeFolder();
const char* DocumentFolder();
// The first folder of "VEKInstallPath".
const char* ResourceFolder();

}  // namespace sysnet
