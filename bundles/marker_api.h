// Asking a marker file about single paths, and building an expansion bundle in one call.
//
// `marker_roots` lists folders, separated by "," or ":", in which to look for the marker file. The
// environment variable VEKBundleFMPath overrides whichever marker file a caller names.
#pragma once

#include "bundles/marker/file_flags.h"
#include "platform/bundles/result_codes.h"
#include "system/result.h"

class ZORSysPath;

// On failure *marker is left as it was.
HRESULT ZORSysRscMarkerOpen(void** marker, const ZORSysPath& marker_file, const ZORSysPath* root);
HRESULT ZORSysRscMarkerOpen(void** marker, const char* marker_roots, const ZORSysPath* root);

// The answer is stored only on success; an excluded file gives kBundleFileExcluded.
HRESULT ZORSysRscMarkerRead(int* flags, const ZORSysPath& file, void* marker);
HRESULT ZORSysRscMarkerRead(bool* in_desktop_bundle, const ZORSysPath& file, void* marker);

bool ZORSysRscMarkerRead_IsFileInMobileBundle(int flags);
bool ZORSysRscMarkerRead_IsFileInDesktopBundle(int flags);

// Frees the handle and sets it to null.
HRESULT ZORSysRscMarkerClose(void** marker);

// Packs all of `source_folder`, compressed, into a new `bundle`. The marker may be null.
HRESULT ZORSysRscObbCreate(const ZORSysPath& source_folder, const ZORSysPath& bundle,
                           const ZORSysPath* marker);
HRESULT ZORSysRscObbCreate(const ZORSysPath& source_folder, const ZORSysPath& bundle,
                           const char* marker_roots);
