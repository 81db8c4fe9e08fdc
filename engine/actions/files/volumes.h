// Finds the archive of a feature among the volumes of a media.
#pragma once

#include <memory>
#include <string>

#include "setupbase/io/path.h"

class ZORInsAction;
namespace XML {
class Element;
}

// The ReturnCode element of the dialog that asks where volume `number` lies.
std::shared_ptr<XML::Element> MakeVolumeRequest(int number);

// The archive of the action's feature, which need not exist when its volume is known. When the
// volume is not, gives the empty path and makes the action's result dialog ask for it; the next
// call tries the path that was typed there. Throws FileActionError for a feature name that climbs
// out of the archives' folder.
ZORInsIO::Path GetArchivePath(ZORInsAction& action);
