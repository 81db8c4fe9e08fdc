#include "bundles/writer/factory.h"

#include <fcntl.h>

#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "bundles/neighbours.h"
#include "bundles/writer/entry.h"
#include "bundles/writer/finalization.h"
#include "bundles/writer/jobs.h"
#include "bundles/writer/tree_walk.h"
#include "bundles/writer/upgrade.h"
#include "bundles/writer/working_file.h"
#include "bundles/writer/workspace.h"
#include "platform/bundles/bundle_handler.h"
#include "platform/bundles/result_codes.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/resolution.h"
#include "system/paths/errors.h"
#include "system/paths/path.h"

namespace {

// Opens the bundle at `path` for `reader`. Running as root, it is reached by the file layer's walk,
// which follows no link that another user could have put on the way, and read through that very
// descriptor: reading by the path again would let a swap meanwhile hand root's reader a file that
// root never meant to rewrite where she can read it.
HRESULT OpenToRead(ZORSysBundleHandlerImpl& reader, const std::string& path) {
  if (!ZORInsIO::GuardsPaths()) return reader.OpenBundle(path);
  ZORInsIO::FileDescriptor checked;
  try {
    checked = ZORInsIO::OpenToRead(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  } catch (const std::exception& refusal) {
    BundleTrace{}.Error(Here{}, "%s", refusal.what());
    return kAccessDenied;
  }
  if (!checked) return ZORSysCallFailed("open", path, errno);
  // The reader opens its own descriptor of the file, which outlives this one.
  return reader.OpenBundle("/proc/self/fd/" + std::to_string(checked.Get()));
}

HRESULT Reopen(BundleWorkspace& workspace, const std::string& path) {
  ZORSysBundleHandlerImpl reader;
  HRESULT result = OpenToRead(reader, path);
  if (Succeeded(result) && reader.GetVersion() < BundleHeader::kNewestVersion) {
    workspace.trace().Warning(
        "Trying to edit a old bundle version (%d). Updating bundle to last compressed version (%d)",
        reader.GetVersion(), BundleHeader::kNewestVersion);
    result = RebuildBundle(reader, workspace.GiveUpClaim());
    if (Succeeded(result)) result = workspace.Claim(path);
    if (Succeeded(result) && IsMissing(path)) return workspace.StartNew();  // It was empty.
    if (Succeeded(result)) result = OpenToRead(reader, path);
  }
  if (Failed(result)) {
    workspace.trace().Error(Here{}, "Fail at opening bundle for index recovery");
    return result;
  }
  result = CheckVersionIsKnown(reader);
  return Succeeded(result) ? workspace.StartFrom(reader) : result;
}

// Reads the bundle only once it is claimed, so that no other writer's change can be lost.
HRESULT Upgrade(ZORSysBundleHandlerImpl& reader, const std::string& path) {
  WorkingFile claimed;
  HRESULT result = OpenToRead(reader, path);  // Before the claim, which would make its folder.
  if (Succeeded(result)) result = ClaimBundle(path, claimed, BundleTrace{});
  if (Succeeded(result)) result = OpenToRead(reader, path);
  if (Succeeded(result)) result = CheckVersionIsKnown(reader);
  return Succeeded(result) ? RebuildBundle(reader, std::move(claimed)) : result;
}

void StoreIfWanted(HRESULT result, HRESULT* rc) {
  if (rc != nullptr) *rc = result;
}

}  // namespace

ZORSysBundleFactory::ZORSysBundleFactory(const ZORSysPath& bundle, bool new_bundle,
                                         const ZORSysPath* root, const ZORSysPath* marker,
                                         HRESULT* rc) {
  StoreIfWanted(CreateBundleFactory(bundle, new_bundle, root, marker), rc);
}

ZORSysBundleFactory::ZORSysBundleFactory(const VEKUnicodeString& bundle, bool new_bundle,
                                         const VEKUnicodeString* root,
                                         const VEKUnicodeString* marker, HRESULT* rc) {
  StoreIfWanted(CreateFromTexts(ZORSysPath{bundle}, new_bundle, root, marker), rc);
}

ZORSysBundleFactory::ZORSysBundleFactory(const char* bundle, bool new_bundle,
                                         const VEKUnicodeString* root,
                                         const VEKUnicodeString* marker, HRESULT* rc) {
  StoreIfWanted(CreateFromTexts(ZORSysPath{bundle}, new_bundle, root, marker), rc);
}

ZORSysBundleFactory::ZORSysBundleFactory(WorkingFile&& claimed, const ZORSysPath& root,
                                         HRESULT* rc) {
  auto workspace = std::make_shared<BundleWorkspace>();
  workspace->trace().Info("Creating Factory");
  const ZORSysPath bundle{claimed.target().c_str()};
  workspace->Adopt(std::move(claimed));
  HRESULT result = workspace->admission().Init(bundle, &root, nullptr);
  if (Succeeded(result)) result = workspace->StartNew();
  if (Succeeded(result)) workspace_ = std::move(workspace);
  StoreIfWanted(result, rc);
}

ZORSysBundleFactory::~ZORSysBundleFactory() { FinalizeBundle(); }

HRESULT ZORSysBundleFactory::CreateFromTexts(const ZORSysPath& bundle, bool new_bundle,
                                             const VEKUnicodeString* root,
                                             const VEKUnicodeString* marker) {
  ZORSysPath root_path;
  ZORSysPath marker_path;
  if (root != nullptr) root_path.Set(*root);
  if (marker != nullptr) marker_path.Set(*marker);
  return CreateBundleFactory(bundle, new_bundle, root != nullptr ? &root_path : nullptr,
                             marker != nullptr ? &marker_path : nullptr);
}

HRESULT ZORSysBundleFactory::CreateBundleFactory(const ZORSysPath& bundle, bool new_bundle,
                                                 const ZORSysPath* root, const ZORSysPath* marker) {
  auto workspace = std::make_shared<BundleWorkspace>();
  workspace->trace().Info("Creating Factory");
  HRESULT result = workspace->admission().Init(bundle, root, marker);
  if (Failed(result)) return result;

  const std::string path = bundle.Native();
  result = workspace->Claim(path);
  if (Succeeded(result))
    result = new_bundle || IsMissing(path) ? workspace->StartNew() : Reopen(*workspace, path);
  if (Succeeded(result)) workspace_ = std::move(workspace);
  return result;
}

HRESULT ZORSysBundleFactory::GetBundleEntry(std::unique_ptr<ZORSysBundleEntry>& entry,
                                            const ZORSysPath& path, int runtime, unsigned size,
                                            bool compress) {
  if (!workspace_) return kFail;
  entry = std::make_unique<ZORSysBundleEntry>(workspace_);
  return entry->OpenBundleEntry(path, runtime, size, compress);
}

HRESULT ZORSysBundleFactory::AddFile(const ZORSysPath& file, bool compress) {
  if (!workspace_) return kFail;
  TreeWalkStep step;
  step.item = file;
  step.result = workspace_->admission().Examine(file, /*runtime=*/true, &step.verdict);
  return Succeeded(step.result) ? AddAdmitted(step, compress) : step.result;
}

HRESULT ZORSysBundleFactory::AddFile(const VEKUnicodeString& file, bool compress) {
  return AddFile(ZORSysPath{file}, compress);
}

HRESULT ZORSysBundleFactory::AddFile(const char* file, bool compress) {
  return AddFile(ZORSysPath{file}, compress);
}

HRESULT ZORSysBundleFactory::AddDirectory(const ZORSysPath& folder, bool compress, bool recursive) {
  return AddFolder(folder, {compress, recursive});
}

HRESULT ZORSysBundleFactory::AddFolder(const ZORSysPath& folder, const FolderWalk& walk) {
  if (!workspace_) return kFail;
  if (!folder.IsDirectory(/*refresh=*/true)) {
    workspace_->trace().Error(Here{}, "Input path is not a directory");
    return kBundleSourceNotAFolder;
  }
  // The first failure in the order of the walk, as a walk that adds each item in turn would find.
  HRESULT first_failure = kOk;
  WalkTree(folder, {walk.recursive, walk.left_out}, workspace_->admission(),
           [&](TreeWalkStep& step) {
             const HRESULT result = AddStep(step, walk.compress);
             if (Failed(result) && result != kBundleFileExcluded && first_failure == kOk)
               first_failure = result;
           });
  return first_failure;
}

HRESULT ZORSysBundleFactory::AddDirectory(const VEKUnicodeString& folder, bool compress,
                                          bool recursive) {
  return AddDirectory(ZORSysPath{folder}, compress, recursive);
}

HRESULT ZORSysBundleFactory::AddDirectory(const char* folder, bool compress, bool recursive) {
  return AddDirectory(ZORSysPath{folder}, compress, recursive);
}

HRESULT ZORSysBundleFactory::AddStep(TreeWalkStep& step, bool compress) {
  const HRESULT result = Succeeded(step.result) ? AddAdmitted(step, compress) : step.result;
  if (Succeeded(result) || result == kBundleFileExcluded || !step.report) return result;
  if (step.failure && step.failure->result == result) ZORSysNoteFailure(*step.failure);
  return Refuse(step.item, result);
}

HRESULT ZORSysBundleFactory::AddAdmitted(const TreeWalkStep& step, bool compress) {
  auto entry = std::make_unique<ZORSysBundleEntry>(workspace_);
  HRESULT result = entry->OpenAdmitted(step.verdict, /*size=*/0, compress);
  if (Succeeded(result)) result = entry->WriteBundleEntry(step.item);
  return Succeeded(result) ? entry->CloseBundleEntry() : result;
}

HRESULT ZORSysBundleFactory::Refuse(const ZORSysPath& item, HRESULT result) {
  workspace_->ReportEntryFailure({result, item.Native()});
  return result;
}

HRESULT ZORSysBundleFactory::FindEntry(std::string_view name, ZORSysIndexEntry** entry) {
  if (!workspace_) return kFail;
  const std::optional<EntryPath> path = workspace_->admission().EntryPathOf(name);
  if (!path) return kNotFound;
  // A job may be about to complete the entry, or to drop it.
  if (!workspace_->index().HoldsCompleteEntry(*path)) workspace_->WaitForEmptyList();
  return workspace_->index().GetIndexEntryForName(entry, path->name, path->folder);
}

HRESULT ZORSysBundleFactory::DeleteEntry(std::string_view name) {
  if (!workspace_) return kFail;
  const BundleTrace& trace = workspace_->trace();
  const std::string text{name};
  ZORSysIndexEntry* entry = nullptr;
  if (const HRESULT result = FindEntry(name, &entry); Failed(result)) {
    trace.Error(Here{}, "Failed to remove entry %s. Reason : not found", text.c_str());
    return result;
  }
  if (!entry->IsComplete())
    return workspace_->held_back().Drop(entry) ? workspace_->index().RemoveEntry(&entry) : kFail;

  workspace_->PushEntryJobToUtilityThread(
      std::make_unique<ZORSysBundleRemoveFromListFileJob>(*workspace_, entry->GetPath()));
  const TracedNumber offset = entry->GetOffset();
  const TracedNumber size = entry->GetCompSize();
  const HRESULT result = workspace_->RemoveStoredEntry(entry);
  if (Failed(result)) {
    trace.Error(Here{}, "Failed to remove entry %s, offset: %llu, size: %llu", text.c_str(), offset,
                size);
  } else {
    trace.Info("Removing entry %s, offset: %llu, size: %llu", text.c_str(), offset, size);
  }
  return result;
}

ZORSysRscResult** ZORSysBundleFactory::GetJobsResults(unsigned* count) {
  if (workspace_) {
    ResetJobsResult();
    workspace_->WaitForAllJobs();
    results_ = workspace_->TakeResults();
    for (ZORSysRscResult& result : results_) result_array_.push_back(&result);
    result_array_.push_back(nullptr);
  }
  if (count != nullptr) *count = results_.size();
  return results_.empty() ? nullptr : result_array_.data();
}

void ZORSysBundleFactory::ResetJobsResult() {
  result_array_.clear();
  results_.clear();
}

HRESULT ZORSysBundleFactory::FinalizeBundle() {
  if (!workspace_) return kFail;
  workspace_->trace().Info("Factory cleaning start");
  const HRESULT result = CompleteBundle(*workspace_);
  Close();
  return result;
}

void ZORSysBundleFactory::Abandon() {
  if (workspace_) Close();
}

HRESULT ZORSysBundleFactory::PackAndFinalize(const ZORSysPath& folder, bool compress,
                                             const FileIdentity* left_out) {
  return Finish(Pack(folder, compress, left_out));
}

HRESULT ZORSysBundleFactory::PackRemoveAndFinalize(const ZORSysPath& folder,
                                                   const FileIdentity& left_out) {
  const HRESULT added = Pack(folder, /*compress=*/true, &left_out);
  const HRESULT removed = folder.Remove(/*recursive=*/true);
  const HRESULT finished = Finish(added);
  return Failed(finished) ? finished : removed;
}

HRESULT ZORSysBundleFactory::Pack(const ZORSysPath& folder, bool compress,
                                  const FileIdentity* left_out) {
  if (!workspace_) return kFail;
  const HRESULT added = AddFolder(folder, {compress, /*recursive=*/true, left_out});
  ZORSysRscResult** failures = GetJobsResults(nullptr);
  return Succeeded(added) && failures != nullptr ? failures[0]->code() : added;
}

HRESULT ZORSysBundleFactory::Finish(HRESULT added) {
  if (!workspace_) return kFail;
  if (Failed(added)) {
    Close();
    return added;
  }
  const HRESULT finalized = FinalizeBundle();
  return Failed(finalized) ? finalized : added;
}

void ZORSysBundleFactory::Close() {
  workspace_->Close();
  workspace_->trace().Info("Factory cleaning end");
  workspace_.reset();
}

HRESULT ZORSysBundleFactory::EnsureBundleUpToDate(ZORSysBundleHandlerImpl& reader) {
  const std::string path = reader.GetBundlePath();
  return Upgrade(reader, path);
}

HRESULT ZORSysBundleFactory::EnsureBundleUpToDate(const ZORSysPath& bundle) {
  ZORSysBundleHandlerImpl reader;
  return Upgrade(reader, bundle.Native());
}
