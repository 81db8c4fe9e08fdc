// The last steps of writing a bundle, which turn the working file into the bundle.
#pragma once

#include "system/result.h"

class BundleWorkspace;

// Writes the secable part, the list files and the index, closes the holes and replaces the bundle.
// A new bundle that never got an entry is deleted instead. On failure the former bundle is intact.
HRESULT CompleteBundle(BundleWorkspace& workspace);
