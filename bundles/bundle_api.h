// The C interface through which other libraries create and update resource bundles.
//
// Initialise once; for each resource open an entry, write it and close it; finalise once. The
// bundle file changes only at a successful finalisation, in one step. A factory handle serves one
// thread at a time, but distinct entries may be written and closed from different threads. A null
// handle, handle slot or name gives kFail.
#pragma once

#include <cstdint>

#include "bundles/job_result.h"
#include "platform/bundles/result_codes.h"
#include "system/result.h"

class ZORSysPath;

struct ZORSysRscBundleEntryInfo {
  const unsigned char* checksum = nullptr;  // Valid while the entry is in the open bundle.
  std::uint32_t checksum_size = 0;
  std::int64_t raw_size = 0;
  std::int64_t stored_size = 0;
  bool secable = false;
  bool lib = false;
};

extern "C" {

// Opens `bundle` for update, or starts an empty one when it is missing or `new_bundle` is set.
// Entries are named relative to `root`, by default the bundle's folder. `marker_roots` lists
// folders, separated by "," or ":", in which to look for the marker file; for no marker file pass a
// null `const char*`. The environment variable VEKBundleFMPath overrides the marker either way.
//
// When *factory already holds a factory, `new_bundle` finalises it first; without `new_bundle` the
// call does nothing.
HRESULT ZORSysRscBundleInitialize(void** factory, const ZORSysPath& bundle, const ZORSysPath* root,
                                  const char* marker_roots, char new_bundle);

// Opens the entry for `path`, which need not exist on disk. `size` is the expected size, 0 when
// unknown. On any failure, kBundleFileExcluded and kBundleEntryExists among them, *entry is null.
HRESULT ZORSysRscBundleEntryOpen(void* factory, void** entry, const ZORSysPath& path, int runtime,
                                 unsigned size, bool replace, bool compress);

// Appends to the entry; `total`, which may be null, receives its size so far. `bytes` must not be
// null even for a length of 0. A negative length or a size of 4 GiB drops the entry.
HRESULT ZORSysRscBundleEntryWrite(void* entry, const char* bytes, int length, unsigned* total);

// Stores the entry, or forgets it if it was never written. Frees the handle and sets it to null.
HRESULT ZORSysRscBundleEntryClose(void** entry);

// `name` is relative to the root, or absolute and under it. kNotFound when there is no such entry.
HRESULT ZORSysRscBundleEntryDelete(void* factory, const char* name);
HRESULT ZORSysRscBundleEntryGetInfo(void* factory, const char* name,
                                    ZORSysRscBundleEntryInfo& info);

// The failures of background jobs since the last call: a null-terminated array that the factory
// owns until the next call, or null when there were none. `count` may be null.
ZORSysRscResult** ZORSysRscBundleGetResults(void* factory, unsigned* count);

// Writes the bundle. Whatever the outcome, frees the handle and sets it to null.
HRESULT ZORSysRscBundleFinalize(void** factory);

// Leaves the bundle as it was instead. Frees the handle, if there is one, and sets it to null.
void ZORSysRscBundleAbandon(void** factory);

// Removes what a killed writer of `bundle` left beside it, as the next writer would; a file that a
// writer holds stays (kFileBusy). 0 also when there is nothing, or no folder. Throws, as the
// initialisation does, where root's walk refuses a folder or link on the way.
HRESULT ZORSysRscBundleClearLeftover(const ZORSysPath& bundle);

}  // extern "C"

// Takes the marker file itself in place of folders to search.
HRESULT ZORSysRscBundleInitialize(void** factory, const ZORSysPath& bundle, const ZORSysPath* root,
                                  const ZORSysPath* marker, char new_bundle);

// Fills the entry from `file` in the background; a failure to read it shows in the results.
HRESULT ZORSysRscBundleEntryWrite(void* entry, const ZORSysPath& file);

// The same operations on the one default factory of the process.
HRESULT ZORSysRscBundleInitialize(const ZORSysPath& bundle, const ZORSysPath* root,
                                  const char* marker_roots, char new_bundle);
HRESULT ZORSysRscBundleInitialize(const ZORSysPath& bundle, const ZORSysPath* root,
                                  const ZORSysPath* marker, char new_bundle);
HRESULT ZORSysRscBundleEntryOpen(void** entry, const ZORSysPath& path, int runtime, unsigned size,
                                 bool replace, bool compress);
HRESULT ZORSysRscBundleEntryDelete(const char* name);
HRESULT ZORSysRscBundleEntryGetInfo(const char* name, ZORSysRscBundleEntryInfo& info);
ZORSysRscResult** ZORSysRscBundleGetResults(unsigned* count);
HRESULT ZORSysRscBundleFinalize();
