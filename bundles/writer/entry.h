// One resource on its way into a bundle.
#pragma once

#include <memory>
#include <utility>

#include "bundles/writer/admission.h"
#include "bundles/writer/entry_data.h"
#include "system/result.h"

class BundleWorkspace;
class ZORSysPath;

// Serves one thread at a time. It may outlive its factory, and then answers kFail to everything.
class ZORSysBundleEntry {
 public:
  explicit ZORSysBundleEntry(std::shared_ptr<BundleWorkspace> workspace)
      : workspace_{std::move(workspace)} {}
  ~ZORSysBundleEntry() { Drop(); }

  // Takes the name in the index. `size` is the expected size, 0 when unknown. kFalse when the entry
  // is open already; kBundleFileExcluded and kBundleEntryExists register nothing.
  HRESULT OpenBundleEntry(const ZORSysPath& path, int runtime, unsigned size, bool compress);
  // As OpenBundleEntry, for a file that the admission has taken already.
  HRESULT OpenAdmitted(const Admission::Verdict& verdict, unsigned size, bool compress);

  // Appends; `total`, which may be null, receives the size so far. A failure drops the entry.
  HRESULT WriteBundleEntry(const char* bytes, unsigned length, unsigned* total);
  // Leaves it to a job to fill the entry from `file` and store it. No other write may follow.
  HRESULT WriteBundleEntry(const ZORSysPath& file);

  // Hands the entry to the jobs. An entry that was never written is dropped; a write of no bytes
  // makes an empty one.
  HRESULT CloseBundleEntry();

  // Takes an open entry out of the index again.
  HRESULT Drop();

 private:
  enum class Content { kNone, kBytes, kFileQueued };

  bool IsOpen() const;

  std::shared_ptr<BundleWorkspace> workspace_;
  EntryDataPtr data_;
  Content content_ = Content::kNone;
};
