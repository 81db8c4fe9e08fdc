// Keeps a name that comes from a media, a record or an archive inside its folder.
#pragma once

#include "setupbase/io/contained_path.h"

using ZORInsIO::JoinInside;
