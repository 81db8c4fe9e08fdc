// Which build of the installer this is.
#pragma once

// The project's version, such as "1.0.0".
const char* ZORSysGetBuildIdString();
