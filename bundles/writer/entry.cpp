#include "bundles/writer/entry.h"

#include <sys/stat.h>

#include <tuple>

#include "bundles/writer/jobs.h"
#include "bundles/writer/workspace.h"
#include "system/paths/path.h"

HRESULT ZORSysBundleEntry::OpenBundleEntry(const ZORSysPath& path, int runtime, unsigned size,
                                           bool compress) {
  if (!workspace_->IsOpen()) return kFail;
  if (data_) return kFalse;

  Admission::Verdict verdict;
  const HRESULT result = workspace_->admission().Examine(path, runtime != 0, &verdict);
  return Succeeded(result) ? OpenAdmitted(verdict, size, compress) : result;
}

HRESULT ZORSysBundleEntry::OpenAdmitted(const Admission::Verdict& verdict, unsigned size,
                                        bool compress) {
  if (!workspace_->IsOpen()) return kFail;
  if (data_) return kFalse;
  if (size > kMaxBundleEntrySize) return kFail;
  HRESULT result = kOk;
  ZORSysIndexEntry* index_entry =
      workspace_->index().InsertIndexEntry(verdict.path.name, verdict.path.folder, &result);
  if (Failed(result)) return result;

  content_ = Content::kNone;
  data_ = std::make_unique<ZORSysBundleEntryData>();
  data_->index_entry = index_entry;
  data_->compress = compress;
  data_->secable = verdict.secable;
  data_->lib = verdict.lib;
  if (size > 0) {
    workspace_->ChargeBuffer(*data_, size);
    std::ignore = data_->bytes.Reserve(size);  // If memory is short, the writes will say so.
  }
  return kOk;
}

HRESULT ZORSysBundleEntry::WriteBundleEntry(const char* bytes, unsigned length, unsigned* total) {
  if (!IsOpen()) return kFail;
  if (data_->bytes.size() + length > kMaxBundleEntrySize || !data_->bytes.Append({bytes, length})) {
    Drop();
    return kFail;
  }
  content_ = Content::kBytes;
  if (total != nullptr) *total = data_->bytes.size();
  return kOk;
}

HRESULT ZORSysBundleEntry::WriteBundleEntry(const ZORSysPath& file) {
  if (!IsOpen()) return kFail;
  // Charged here rather than in the job, where waiting could hold up the jobs that free memory.
  struct stat status;
  if (!data_->charge.IsSet() && Succeeded(file.Stat(status)))
    workspace_->ChargeBuffer(*data_, status.st_size);
  content_ = Content::kFileQueued;
  workspace_->Submit(
      std::make_unique<ZORSysBundleReaderJob>(*workspace_, std::move(data_), file.Native()));
  return kOk;
}

HRESULT ZORSysBundleEntry::CloseBundleEntry() {
  if (content_ == Content::kFileQueued) return kOk;
  if (!IsOpen()) return kFail;
  if (content_ == Content::kNone) return Drop();

  if (data_->secable) {
    HoldBack(*workspace_, std::move(data_));
  } else {
    workspace_->Submit(std::make_unique<ZORSysBundleWorkerJob>(*workspace_, std::move(data_)));
  }
  return kOk;
}

HRESULT ZORSysBundleEntry::Drop() {
  const HRESULT result = IsOpen() ? workspace_->index().RemoveEntry(&data_->index_entry) : kFail;
  data_.reset();
  return result;
}

bool ZORSysBundleEntry::IsOpen() const { return data_ && workspace_->IsOpen(); }
