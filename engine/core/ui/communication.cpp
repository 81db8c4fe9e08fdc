#include "engine/core/ui/communication.h"

#include <sys/stat.h>

#include <algorithm>
#include <boost/interprocess/managed_shared_memory.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "setupbase/io/environment.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/trust.h"

namespace {

namespace ipc = boost::interprocess;

// Holds named cells: in a shared-memory segment that it removes at the end, or on the heap.
class CellStore {
 public:
  // No segment for the empty name.
  explicit CellStore(const std::string& pipe_name) {
    if (pipe_name.empty()) return;
    segment_name_ = pipe_name + "_SharedMemory";
    // Whoever can write the segment can stop the installation, so it is made afresh, or else taken
    // only from a peer of the same user.
    try {
      segment_.emplace(ipc::create_only, segment_name_.c_str(), kSegmentSize, nullptr,
                       ipc::permissions{ZORInsIO::kPrivateMode});
      created_ = true;
    } catch (const ipc::interprocess_exception& error) {
      if (error.get_error_code() != ipc::already_exists_error) throw;
      RefuseUntrusted();
      segment_.emplace(ipc::open_only, segment_name_.c_str());
    }
  }
  ~CellStore() {
    if (created_) ipc::shared_memory_object::remove(segment_name_.c_str());
  }

  template <typename Value>
  std::atomic<Value>& Cell(const char* name) {
    static_assert(std::atomic<Value>::is_always_lock_free);
    if (segment_) return *segment_->find_or_construct<std::atomic<Value>>(name)();
    const auto cell = std::make_shared<std::atomic<Value>>();
    heap_cells_.push_back(cell);
    return *cell;
  }

  // Null without a segment.
  char* Buffer(const char* name, std::size_t size) {
    return segment_ ? segment_->find_or_construct<char>(name)[size]() : nullptr;
  }

 private:
  static constexpr std::size_t kSegmentSize = ZORInsCommunication::kArchiveBufferSize + 4096;

  void RefuseUntrusted() const {
    struct stat status;
    const std::string path = kSegmentFolder + segment_name_;
    const std::string why = lstat(path.c_str(), &status) == 0 ? ZORInsIO::WhyUntrusted(status, path)
                                                              : "cannot be examined";
    if (!why.empty()) {
      throw std::runtime_error("The shared memory segment " + path + " " + why +
                               ": refusing to use it. Choose another ZORInstallerPipeName.");
    }
  }

  // Where the system keeps named segments.
  static constexpr char kSegmentFolder[] = "/dev/shm/";

  std::string segment_name_;
  std::optional<ipc::managed_shared_memory> segment_;
  bool created_ = false;
  std::vector<std::shared_ptr<void>> heap_cells_;
};

// One measure of progress: the total of the run, and the running action's share in it.
template <typename Amount>
class Meter {
 public:
  Meter(CellStore& store, const std::string& measure)
      : total_(store.Cell<Amount>(("_" + measure).c_str())),
        current_(store.Cell<Amount>(("_CurrentAction" + measure).c_str())),
        announced_(store.Cell<Amount>(("_TotalAction" + measure).c_str())) {}

  Amount total() const { return total_; }
  void Reset() { total_ = 0; }

  void Begin(Amount announced) {
    current_ = 0;
    announced_ = announced;
  }

  void Add(Amount done) {
    done = std::min(done, Remaining());
    current_ += done;
    total_ += done;
  }

  void End(bool completed) {
    if (completed) {
      total_ += Remaining();
    } else {
      total_ -= current_;
    }
  }

 private:
  Amount Remaining() const {
    const Amount current = current_;
    return std::max<Amount>(announced_, current) - current;
  }

  std::atomic<Amount>& total_;
  std::atomic<Amount>& current_;
  std::atomic<Amount>& announced_;
};

}  // namespace

class ZORInsCommunication::ProgressCells {
  CellStore store_{ZORInsEnv::GetEnv("ZORInstallerPipeName")};

 public:
  std::atomic<bool>& exit_installer = store_.Cell<bool>("_ExitInstaller");
  Meter<std::int64_t> duration{store_, "Duration"};
  Meter<std::uint64_t> disk_space{store_, "DiskSpace"};
  char* const archive_buffer = store_.Buffer("_ArchiveBuffer", kArchiveBufferSize);
};

ZORInsCommunication::ZORInsCommunication() : cells_(std::make_unique<ProgressCells>()) {}

ZORInsCommunication::~ZORInsCommunication() = default;

ZORInsCommunication& ZORInsCommunication::GetInstance() {
  static ZORInsCommunication communication;
  return communication;
}

std::string ZORInsCommunication::GetExitPopUpKey() const {
  switch (installMode) {
    case ZORInsEnum::InstallMode::Uninstall:
      return "ExitPopUp.Uninstall";
    case ZORInsEnum::InstallMode::SoftwareMgt:
      return "ExitPopUp.SoftwareMgt";
    default:
      return "ExitPopUp";
  }
}

void ZORInsCommunication::SetExitInstaller() { cells_->exit_installer = true; }

bool ZORInsCommunication::GetExitInstaller() const { return cells_->exit_installer; }

bool ZORInsCommunication::DropLateExitRequest() {
  return past_point_of_no_return_ && cells_->exit_installer.exchange(false);
}

void ZORInsCommunication::BeginAction(std::int64_t duration, std::uint64_t disk_space) {
  past_point_of_no_return_ = false;
  cells_->duration.Begin(duration);
  cells_->disk_space.Begin(disk_space);
}

void ZORInsCommunication::AddDuration(std::int64_t done) { cells_->duration.Add(done); }

void ZORInsCommunication::AddDiskSpace(std::uint64_t done) { cells_->disk_space.Add(done); }

void ZORInsCommunication::EndAction(bool completed) {
  cells_->duration.End(completed);
  cells_->disk_space.End(completed);
}

void ZORInsCommunication::ResetProgress() {
  cells_->duration.Reset();
  cells_->disk_space.Reset();
}

std::int64_t ZORInsCommunication::GetDuration() const { return cells_->duration.total(); }

std::uint64_t ZORInsCommunication::GetDiskSpace() const { return cells_->disk_space.total(); }

char* ZORInsCommunication::GetArchiveBuffer() { return cells_->archive_buffer; }
