#include "platform/version/build_id.h"

const char* ZORSysGetBuildIdString() { return PELLUM_VERSION; }
