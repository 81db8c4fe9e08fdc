#include "bundles/writer/workspace.h"

#include <mutex>

#include "bundles/writer/jobs.h"
#include "platform/bundles/bundle_handler.h"
#include "system/paths/errors.h"

namespace {

constexpr std::size_t kNewIndexCapacity = 260'000;

}  // namespace

HRESULT ClaimBundle(const std::string& bundle_path, WorkingFile& working_file,
                    const BundleTrace& trace) {
  const HRESULT result = working_file.Create(bundle_path);
  if (result == kFileBusy) {
    trace.Error(Here{}, "Bundle %s is being written by another process", bundle_path.c_str());
  } else if (Failed(result)) {
    trace.Error(Here{}, "Fail at opening bundle at : %s %d", bundle_path.c_str(), result);
  }
  return result;
}

HRESULT BundleWorkspace::Claim(const std::string& bundle_path) {
  return ClaimBundle(bundle_path, working_file_, trace_);
}

HRESULT BundleWorkspace::StartNew() {
  index_ = std::make_unique<ZORSysBundleIndexTable>(kNewIndexCapacity);
  return Start();
}

HRESULT BundleWorkspace::StartFrom(const ZORSysBundleHandlerImpl& former) {
  HRESULT result = former.GetCopyOfIndexTable(&index_);
  if (Succeeded(result)) result = LoadListFiles(former);
  if (Failed(result)) {
    trace_.Error(Here{}, "Fail at Extracting list of file per folder, l_Rc: %d", result);
    return result;
  }
  FindDamagedEntries(former);
  reopened_ = true;
  end_offset_ = former.GetSecablePartOffset();
  old_secable_part_.SetPlace(end_offset_, former.GetListFileOffset() - end_offset_);

  result = Start();
  // The list files and the index are written anew, so the copy can stop short of them.
  if (Succeeded(result))
    result = working_file_.file().CopyFrom(former.GetFile(), 0, former.GetListFileOffset(), 0);
  return Succeeded(result) ? SaveOldSecablePart() : result;
}

HRESULT BundleWorkspace::Start() {
  if (!working_file_.IsCreated()) return kFail;
  scheduler_ = ZORSysJobScheduler::CreateScheduler();
  return scheduler_ ? utility_thread_.Start() : kFail;
}

HRESULT BundleWorkspace::LoadListFiles(const ZORSysBundleHandlerImpl& former) {
  const std::vector<ZORSysIndexEntry*> entries = index_->GetEntries();
  ByteBuffer content;
  for (auto last = entries.rbegin(); last != entries.rend(); ++last) {
    ZORSysIndexEntry* entry = *last;
    if (!IsListFile(entry->GetPath().folder, entry->GetFileName())) break;
    HRESULT result = former.GetContentForIndex(content, *entry);
    if (Succeeded(result)) result = list_files_.Load(entry->GetFileName(), content.view());
    if (Succeeded(result)) result = index_->RemoveEntry(&entry);
    if (Failed(result)) return result;
  }
  return kOk;
}

void BundleWorkspace::FindDamagedEntries(const ZORSysBundleHandlerImpl& former) {
  ByteBuffer content;
  for (const ZORSysIndexEntry* entry : index_->GetEntries()) {
    if (Failed(former.GetContentForIndex(content, *entry)))
      damaged_entries_.insert(entry->GetPath().Joined());
  }
}

HRESULT BundleWorkspace::SaveOldSecablePart() {
  if (old_secable_part_.FitsInMemory()) return old_secable_part_.Save(working_file_);
  // First in the queue, so no entry can be written over the part before it is saved.
  PushEntryJobToUtilityThread(std::make_unique<ZORSysBundleCopySecable>(*this));
  return kOk;
}

void BundleWorkspace::Close() {
  scheduler_.reset();  // Its last jobs still feed the utility thread.
  EndUtilityThread();
  working_file_.Discard();
}

void BundleWorkspace::EndUtilityThread() {
  if (!utility_thread_.IsRunning()) return;
  trace_.Info("Ending IOThread");
  utility_thread_.End();
}

HRESULT BundleWorkspace::RemoveStoredEntry(ZORSysIndexEntry* entry) {
  UpdateEmptySpacesTable(*entry);
  damaged_entries_.erase(entry->GetPath().Joined());
  return index_->RemoveEntry(&entry);
}

void BundleWorkspace::UpdateEmptySpacesTable(const ZORSysIndexEntry& removed) {
  // The old secable part has yet to move, and its holes will move with it.
  FreeSpaceList& holes = removed.IsCarriedOverSecable() ? old_secable_part_.holes() : holes_;
  holes.Add(removed.GetOffset(), removed.GetCompSize());
}

void BundleWorkspace::ChargeBuffer(ZORSysBundleEntryData& data, std::uint64_t size) {
  buffers_.WaitForRoom();
  data.charge.Set(buffers_, InFlightSize(data, size));
}

void BundleWorkspace::PushEntryJobToUtilityThread(std::unique_ptr<ZORSysBundleLightJob> job) {
  utility_thread_.Push(std::move(job));
}

void BundleWorkspace::WaitForAllJobs() {
  WaitForEmptyList();
  WaitForUtilityThread();
}

void BundleWorkspace::ReportEntryFailure(ZORSysRscResult result) {
  const std::lock_guard lock{results_mutex_};
  results_.push_back(std::move(result));
}

void BundleWorkspace::ReportBundleFailure(ZORSysRscResult result) {
  {
    const std::lock_guard lock{results_mutex_};
    if (Succeeded(failure_)) failure_ = result.code();
  }
  failed_ = true;
  ReportEntryFailure(std::move(result));
}

HRESULT BundleWorkspace::GetFailure() const {
  const std::lock_guard lock{results_mutex_};
  return failure_;
}

std::vector<ZORSysRscResult> BundleWorkspace::TakeResults() {
  const std::lock_guard lock{results_mutex_};
  return std::exchange(results_, {});
}
