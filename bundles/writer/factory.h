// Creates a resource bundle, or reopens one for update.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "bundles/job_result.h"
#include "platform/descriptors/file_descriptor.h"
#include "system/result.h"

class BundleWorkspace;
class VEKUnicodeString;
class WorkingFile;
class ZORSysBundleEntry;
class ZORSysBundleHandlerImpl;
class ZORSysIndexEntry;
class ZORSysPath;
struct TreeWalkStep;

// All work goes to a file beside the bundle, which replaces it at a successful finalisation; until
// then readers see the former bundle. Several threads may get entries and add files at once; the
// other members serve one thread at a time. A factory that failed to start or has been finalised
// answers kFail.
class ZORSysBundleFactory {
 public:
  // Starts an empty bundle when `new_bundle` is set or the file is missing. A bundle of an older
  // version is upgraded first. Entries are named relative to `root`, by default the bundle's
  // folder. `root`, `marker` and `rc` may be null.
  ZORSysBundleFactory(const ZORSysPath& bundle, bool new_bundle, const ZORSysPath* root,
                      const ZORSysPath* marker, HRESULT* rc);
  ZORSysBundleFactory(const VEKUnicodeString& bundle, bool new_bundle, const VEKUnicodeString* root,
                      const VEKUnicodeString* marker, HRESULT* rc);
  ZORSysBundleFactory(const char* bundle, bool new_bundle, const VEKUnicodeString* root,
                      const VEKUnicodeString* marker, HRESULT* rc);
  // Starts a new bundle in a working file that the caller has claimed, for a caller that has read
  // the former bundle already.
  ZORSysBundleFactory(WorkingFile&& claimed, const ZORSysPath& root, HRESULT* rc);
  // Finalises; call FinalizeBundle first to learn the outcome.
  ~ZORSysBundleFactory();
  ZORSysBundleFactory(const ZORSysBundleFactory&) = delete;
  ZORSysBundleFactory& operator=(const ZORSysBundleFactory&) = delete;

  // Makes an entry and answers what opening it answers.
  HRESULT GetBundleEntry(std::unique_ptr<ZORSysBundleEntry>& entry, const ZORSysPath& path,
                         int runtime, unsigned size, bool compress);

  // The file is read in the background; a failure to read it shows in GetJobsResults.
  HRESULT AddFile(const ZORSysPath& file, bool compress);
  HRESULT AddFile(const VEKUnicodeString& file, bool compress);
  HRESULT AddFile(const char* file, bool compress);

  // Goes through all the items and answers the first failure; exclusion is none. Links are
  // followed, except those that dangle or lead back to a folder being added. Each item that fails
  // shows in GetJobsResults.
  HRESULT AddDirectory(const ZORSysPath& folder, bool compress, bool recursive);
  HRESULT AddDirectory(const VEKUnicodeString& folder, bool compress, bool recursive);
  HRESULT AddDirectory(const char* folder, bool compress, bool recursive);

  // `name` is relative to the root, or absolute and under it; kNotFound when there is no such
  // entry. The entry found is incomplete only while it is open or held back as secable.
  HRESULT FindEntry(std::string_view name, ZORSysIndexEntry** entry);
  // kFail for an entry that is still open.
  HRESULT DeleteEntry(std::string_view name);

  // Waits for the jobs, then gives their failures since the last call: a null-terminated array that
  // lasts until the next call, or null for none. After finalisation, the last array again.
  ZORSysRscResult** GetJobsResults(unsigned* count);
  void ResetJobsResult();

  HRESULT FinalizeBundle();
  // Ends the factory's work and leaves the bundle as it was.
  void Abandon();

  // Adds all of `folder`, except the file `left_out` if there is one, and finalises. A file that
  // could not be added makes it fail, and then a bundle that was there before is kept, and none is
  // made where there was none.
  HRESULT PackAndFinalize(const ZORSysPath& folder, bool compress,
                          const FileIdentity* left_out = nullptr);
  // As PackAndFinalize, compressed, for a folder that serves this bundle alone: it is removed once
  // read and before the bundle is replaced, while no other writer can have the bundle. A failure to
  // remove it is answered when all else succeeded.
  HRESULT PackRemoveAndFinalize(const ZORSysPath& folder, const FileIdentity& left_out);

  // Rebuilds a bundle, compressed and in the newest version, by way of the folder "~" + its stem.
  // Secable flags are lost. A failure leaves the bundle as it was; kFileBusy while another writer
  // has it. The first form reads the bundle again once it has it, and closes `reader`.
  static HRESULT EnsureBundleUpToDate(ZORSysBundleHandlerImpl& reader);
  static HRESULT EnsureBundleUpToDate(const ZORSysPath& bundle);

 private:
  struct FolderWalk {
    bool compress;
    bool recursive;
    const FileIdentity* left_out = nullptr;
  };

  HRESULT CreateBundleFactory(const ZORSysPath& bundle, bool new_bundle, const ZORSysPath* root,
                              const ZORSysPath* marker);
  HRESULT CreateFromTexts(const ZORSysPath& bundle, bool new_bundle, const VEKUnicodeString* root,
                          const VEKUnicodeString* marker);
  HRESULT AddFolder(const ZORSysPath& folder, const FolderWalk& walk);
  // Keeps the failure among the jobs' results, so that the caller learns which item failed.
  HRESULT Refuse(const ZORSysPath& item, HRESULT result);
  // Adds the file of a step, or refuses the item.
  HRESULT AddStep(TreeWalkStep& step, bool compress);
  // For a step whose file the admission has taken.
  HRESULT AddAdmitted(const TreeWalkStep& step, bool compress);
  // Adds all of `folder` and waits for every file to be read; answers the first failure.
  HRESULT Pack(const ZORSysPath& folder, bool compress, const FileIdentity* left_out);
  // Finalises after Pack, or leaves the bundle as it was when `added` failed.
  HRESULT Finish(HRESULT added);
  void Close();

  std::shared_ptr<BundleWorkspace> workspace_;  // Shared with open entries; null once closed.
  std::vector<ZORSysRscResult> results_;
  std::vector<ZORSysRscResult*> result_array_;
};
