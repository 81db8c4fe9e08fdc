// Bundles of other versions than the one this library writes.
#pragma once

#include "system/result.h"

class WorkingFile;
class ZORSysBundleHandlerImpl;

// kBundleVersionTooNew when rewriting the bundle could lose what a later version put in it.
HRESULT CheckVersionIsKnown(const ZORSysBundleHandlerImpl& reader);

// Unpacks the bundle into the folder "~" + its stem, closes `reader` and packs the folder again
// into `claimed`, the bundle's working file, which must have been claimed before `reader` read it.
// Such a folder left by a killed rebuild is cleared; any other is refused with a word to the user.
HRESULT RebuildBundle(ZORSysBundleHandlerImpl& reader, WorkingFile claimed);
