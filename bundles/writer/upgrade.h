// Bundles of other versions than the one this library writes.
#pragma once

#include "system/result.h"

class ZORSysBundleHandlerImpl;

// kBundleVersionTooNew when rewriting the bundle could lose what a later version put in it.
HRESULT CheckVersionIsKnown(const ZORSysBundleHandlerImpl& reader);

// Unpacks the bundle into a temporary folder, closes `reader` and packs the folder again.
HRESULT RebuildBundle(ZORSysBundleHandlerImpl& reader);
