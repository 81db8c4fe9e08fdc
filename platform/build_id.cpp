#include "platform/build_id.h"

const char* ZORSysGetBuildIdString() { return PELLUM_VERSION; }
