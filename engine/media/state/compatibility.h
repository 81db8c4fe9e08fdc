// Which media may go onto which installation.
#pragma once

#include <string>

#include "engine/core/enums.h"
#include "engine/media/description/media.h"

// Throws ZORInsError::Exception, with the details queued, unless `media` may be used in `mode` on
// the medias that are installed in `target`. Not for uninstallation and software management.
void CheckCompatibility(const ZORInsMedia& media, ZORInsEnum::InstallMode mode,
                        const ZORInsMedia::InstalledMedias& installed, const std::string& target);
