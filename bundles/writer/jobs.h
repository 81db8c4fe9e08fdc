// The background work of the bundle writer. The workspace given to a job must outlive it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "bundles/writer/entry_data.h"
#include "bundles/writer/utility_thread.h"
#include "platform/bundles/entry_path.h"
#include "platform/jobs/job_scheduler.h"
#include "system/result.h"

class BundleWorkspace;
class Compaction;

// False for pictures that are compressed already: extensions that begin with "jpg" or "jpeg".
bool CheckIfCompressible(std::string_view name);

// The memory that an entry of `raw_size` bytes may take on its way to the file: while it is
// compressed, its raw bytes and room for the largest block that they could give.
std::uint64_t InFlightSize(const ZORSysBundleEntryData& data, std::uint64_t raw_size);

// Keeps a secable entry for the finalisation.
void HoldBack(BundleWorkspace& workspace, EntryDataPtr data);

// Jobs of the scheduler.

// Compresses an entry, reserves its place, queues its write and completes its index entry.
class ZORSysBundleWorkerJob final : public ZORSysJob {
 public:
  ZORSysBundleWorkerJob(BundleWorkspace& workspace, EntryDataPtr data)
      : workspace_{workspace}, data_{std::move(data)} {
    data_->charge.HandToJobs();
  }
  void Run() override;

 private:
  bool CompressIfSmaller();

  BundleWorkspace& workspace_;
  EntryDataPtr data_;
};

// Fills an entry from a file and closes it. When the file cannot be read the entry is dropped.
class ZORSysBundleReaderJob final : public ZORSysJob {
 public:
  ZORSysBundleReaderJob(BundleWorkspace& workspace, EntryDataPtr data, std::string path)
      : workspace_{workspace}, data_{std::move(data)}, path_{std::move(path)} {
    data_->charge.HandToJobs();
  }
  void Run() override;

 private:
  HRESULT ReadFile();

  BundleWorkspace& workspace_;
  EntryDataPtr data_;
  std::string path_;
};

// Gives every index entry its offset after `compaction`, which must outlive the job.
class ZORSysBundleMoveOffsetJob final : public ZORSysJob {
 public:
  ZORSysBundleMoveOffsetJob(BundleWorkspace& workspace, const Compaction& compaction)
      : workspace_{workspace}, compaction_{compaction} {}
  void Run() override;

 private:
  BundleWorkspace& workspace_;
  const Compaction& compaction_;
};

// Jobs of the utility thread. They hold copies of names, because the index entry may be deleted
// before they run.

class ZORSysBundleIOJob final : public ZORSysBundleLightJob {
 public:
  ZORSysBundleIOJob(BundleWorkspace& workspace, EntryPath path, EntryDataPtr data,
                    std::uint64_t offset)
      : workspace_{workspace}, path_{std::move(path)}, data_{std::move(data)}, offset_{offset} {}
  void Run() override;

 private:
  BundleWorkspace& workspace_;
  EntryPath path_;
  EntryDataPtr data_;
  std::uint64_t offset_;
};

class ZORSysBundleAddToListFileJob final : public ZORSysBundleLightJob {
 public:
  ZORSysBundleAddToListFileJob(BundleWorkspace& workspace, const ZORSysIndexEntry& entry);
  void Run() override;

 private:
  BundleWorkspace& workspace_;
  EntryPath path_;
  std::uint32_t name_hash_;
};

class ZORSysBundleRemoveFromListFileJob final : public ZORSysBundleLightJob {
 public:
  ZORSysBundleRemoveFromListFileJob(BundleWorkspace& workspace, EntryPath path)
      : workspace_{workspace}, path_{std::move(path)} {}
  void Run() override;

 private:
  BundleWorkspace& workspace_;
  EntryPath path_;
};

// Sets an old secable part aside that is too large for memory.
class ZORSysBundleCopySecable final : public ZORSysBundleLightJob {
 public:
  explicit ZORSysBundleCopySecable(BundleWorkspace& workspace) : workspace_{workspace} {}
  void Run() override;

 private:
  BundleWorkspace& workspace_;
};

// Closes the holes in the file. `compaction` must outlive the job.
class ZORSysBundleMoveContent final : public ZORSysBundleLightJob {
 public:
  ZORSysBundleMoveContent(BundleWorkspace& workspace, const Compaction& compaction)
      : workspace_{workspace}, compaction_{compaction} {}
  void Run() override;

 private:
  BundleWorkspace& workspace_;
  const Compaction& compaction_;
};
