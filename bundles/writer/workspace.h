// A bundle while it is being written: all that its factory, its entries and their jobs share.
//
// An entry passes through three kinds of thread. The caller's opens and fills it; one of the
// scheduler's compresses it, reserves its place and completes its index entry; the utility thread
// writes it. The place is reserved in one step, so entries never overlap, whatever order they are
// written in.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bundles/job_result.h"
#include "bundles/trace.h"
#include "bundles/writer/admission.h"
#include "bundles/writer/entry_data.h"
#include "bundles/writer/free_space.h"
#include "bundles/writer/list_files.h"
#include "bundles/writer/secable_part.h"
#include "bundles/writer/utility_thread.h"
#include "bundles/writer/working_file.h"
#include "platform/bundles/format.h"
#include "platform/bundles/index_table.h"
#include "platform/jobs/job_scheduler.h"
#include "system/result.h"
#include "system/sync/mutex.h"

class ZORSysBundleHandlerImpl;

// Claims the working file of the bundle at `bundle_path`, which keeps other writers away until it
// is given up. A bundle that is reached through a link is replaced where it lies, and the link
// stays.
HRESULT ClaimBundle(const std::string& bundle_path, WorkingFile& working_file,
                    const BundleTrace& trace);

class BundleWorkspace {
 public:
  ~BundleWorkspace() { Close(); }

  // The bundle must be claimed before it is read, so that nobody changes it before it is replaced.
  HRESULT Claim(const std::string& bundle_path);
  // Takes over a working file that the caller has claimed.
  void Adopt(WorkingFile claimed) { working_file_ = std::move(claimed); }
  // Gives the claim to the caller; Claim again before starting.
  WorkingFile GiveUpClaim() { return std::move(working_file_); }

  // Start the threads, on a claimed working file: empty, or as a copy of the bundle in `former`.
  HRESULT StartNew();
  HRESULT StartFrom(const ZORSysBundleHandlerImpl& former);
  // Ends the threads and removes the working file, unless that has been committed.
  void Close();
  bool IsOpen() const { return utility_thread_.IsRunning(); }
  bool IsReopened() const { return reopened_; }
  // The entries of the former bundle whose stored data does not match its checksum, by path, for as
  // long as they are in the index: a bundle that keeps one must not be finalised.
  const std::unordered_set<std::string>& damaged_entries() const { return damaged_entries_; }

  const BundleTrace& trace() const { return trace_; }
  Admission& admission() { return admission_; }
  ZORSysBundleIndexTable& index() { return *index_; }
  HeldBackEntries& held_back() { return held_back_; }

  // These belong to the utility thread while it has jobs.
  WorkingFile& working_file() { return working_file_; }
  ListFileList& list_files() { return list_files_; }
  OldSecablePart& old_secable_part() { return old_secable_part_; }

  // Takes the next `size` bytes of the file and answers where they begin.
  std::uint64_t Reserve(std::uint64_t size) { return end_offset_.fetch_add(size); }
  std::uint64_t end_offset() const { return end_offset_; }

  // Takes a complete entry out of the index and records its hole. Only for the factory's thread.
  HRESULT RemoveStoredEntry(ZORSysIndexEntry* entry);
  FreeSpaceList& holes() { return holes_; }

  // Counts what an entry of `size` raw bytes takes in flight (see InFlightSize) for `data`, once
  // there is room. Not to be called by a job.
  void ChargeBuffer(ZORSysBundleEntryData& data, std::uint64_t size);

  void Submit(std::unique_ptr<ZORSysJob> job) { scheduler_->Submit(std::move(job)); }
  void PushEntryJobToUtilityThread(std::unique_ptr<ZORSysBundleLightJob> job);
  void WaitForEmptyList() { scheduler_->WaitForIdle(); }
  void WaitForUtilityThread() { utility_thread_.Wait(); }
  void WaitForAllJobs();

  // An entry did not make it, but the bundle is sound without it.
  void ReportEntryFailure(ZORSysRscResult result);
  // The working file cannot be trusted any more and must never replace the bundle.
  void ReportBundleFailure(ZORSysRscResult result);
  bool HasFailed() const { return failed_; }
  // The code of the first ReportBundleFailure, which every later step that it fails gives again;
  // kOk while there was none.
  HRESULT GetFailure() const;
  // Oldest first.
  std::vector<ZORSysRscResult> TakeResults();

 private:
  HRESULT Start();
  HRESULT LoadListFiles(const ZORSysBundleHandlerImpl& former);
  // Reads every entry of the former bundle, as unpacking it would.
  void FindDamagedEntries(const ZORSysBundleHandlerImpl& former);
  HRESULT SaveOldSecablePart();
  void UpdateEmptySpacesTable(const ZORSysIndexEntry& removed);
  void EndUtilityThread();

  BundleTrace trace_;
  WorkingFile working_file_;
  Admission admission_{working_file_, trace_};
  BufferAccount buffers_{trace_};
  std::unique_ptr<ZORSysBundleIndexTable> index_;
  ListFileList list_files_;
  FreeSpaceList holes_;
  HeldBackEntries held_back_;
  OldSecablePart old_secable_part_;
  bool reopened_ = false;
  std::unordered_set<std::string> damaged_entries_;
  std::atomic<std::uint64_t> end_offset_ = BundleHeader::kSize;

  mutable VEKMutex results_mutex_;
  std::vector<ZORSysRscResult> results_;
  std::atomic<bool> failed_ = false;
  HRESULT failure_ = kOk;  // Guarded by results_mutex_.

  UtilityThread utility_thread_;
  std::unique_ptr<ZORSysJobScheduler> scheduler_;
};
