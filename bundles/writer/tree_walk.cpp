#include "bundles/writer/tree_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bundles/neighbours.h"
#include "bundles/trace.h"
#include "platform/bundles/entry_path.h"
#include "platform/bundles/format.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/resolution.h"
#include "system/paths/directory_iterator.h"
#include "system/sync/data_queue.h"

namespace {

// Steps handed over at once, and batches that may wait to be taken: enough that neither thread
// waits for the other at each step, few enough that the walk stays close to the taker.
constexpr std::size_t kStepsPerBatch = 64;
constexpr int kBatchesAhead = 16;

// A listing delivers names that are too long for a path, or that its UTF-8 text only approximates.
// Stored like that, they could not be asked for or would come back under another name. Names of
// list files are the bundle's own.
HRESULT CheckNameIsStorable(const ZORSysPath& listed, const Admission& admission) {
  ZORSysPath from_text;
  if (const HRESULT result = from_text.Set(listed.Utf8().c_str()); Failed(result)) return result;
  if (from_text.Native() != listed.Native()) return kInvalidArgument;
  const std::optional<EntryPath> path = admission.EntryPathOf(MakeAbsolutePath(listed.Utf8()));
  return path && IsListFile(path->folder, path->name) ? kInvalidArgument : kOk;
}

TreeWalkStep FailureOf(ZORSysPath item, HRESULT result, bool report = true) {
  TreeWalkStep step;
  step.item = std::move(item);
  step.result = result;
  step.report = report;
  step.failure = ZORSysFailureBehind(result);
  return step;
}

// Goes through the items in the order of a walk on one thread, giving each step to `give`, which
// answers false once the walk is to stop.
class Walker {
 public:
  using Give = std::function<bool(TreeWalkStep&&)>;

  Walker(const TreeWalkOptions& options, const Admission& admission, Give give)
      : options_{options}, admission_{admission}, give_{std::move(give)} {}

  // False once stopped.
  bool Walk(ZORSysPath item);

 private:
  bool List(const ZORSysPath& folder);

  const TreeWalkOptions& options_;
  const Admission& admission_;
  Give give_;
  std::vector<FileIdentity> open_folders_;  // The folders on the way to the item.
};

bool Walker::Walk(ZORSysPath item) {
  struct stat status;
  if (const HRESULT result = item.Stat(status); Failed(result))
    return IsDanglingLink(item.Native()) || give_(FailureOf(std::move(item), result));
  const FileIdentity identity{status.st_dev, status.st_ino};
  if (S_ISREG(status.st_mode)) {
    if (options_.left_out != nullptr && identity == *options_.left_out) return true;
    TreeWalkStep step;
    step.result = CheckNameIsStorable(item, admission_);
    if (Succeeded(step.result))
      step.result = admission_.Examine(item, /*runtime=*/true, &step.verdict);
    step.item = std::move(item);
    return give_(std::move(step));
  }

  // A pipe that nobody writes would hold the walk, and a device may never end: the pack fails,
  // naming it, as a copy does, rather than leave it out without a word.
  if (const char* kind = ZORInsIO::DescribeSpecialKind(status.st_mode)) {
    const HRESULT refused = ZORSysCallRefused(
        "open", item.Utf8(), std::string{"it is "} + kind + ", which a bundle cannot hold");
    return give_(FailureOf(std::move(item), refused));
  }
  const bool wanted = options_.recursive || open_folders_.empty();
  if (!S_ISDIR(status.st_mode) || !wanted || std::ranges::count(open_folders_, identity) > 0)
    return true;
  open_folders_.push_back(identity);
  const bool going = List(item);
  open_folders_.pop_back();
  return going;
}

// Running as root, the folder as the file layer's walk opened it, which follows no link that
// another user could have put on the way; nothing for others, who list the path. A refusal throws.
std::shared_ptr<const ZORInsIO::OpenedFolder> OpenToList(const ZORSysPath& folder) {
  return ZORInsIO::GuardsPaths() ? ZORInsIO::OpenFolder(folder.Native()) : nullptr;
}

// The item `listed` of a listing of `opened` (a descriptor's name), named below `folder` instead.
HRESULT NameBelow(const ZORSysPath& folder, const ZORSysPath& listed, ZORSysPath& item) {
  int result = kOk;
  const ZORSysPath name = listed.GetName(&result);
  if (Failed(result)) return result;
  item = folder;
  return item.Append(name);
}

bool Walker::List(const ZORSysPath& folder) {
  // The names listed are those of the very folder that was checked, and the files below it are
  // read through the same walk: a swap of the folder for a link meanwhile cannot feed the bundle
  // another folder's files.
  std::shared_ptr<const ZORInsIO::OpenedFolder> opened;
  try {
    opened = OpenToList(folder);
  } catch (const std::exception& refusal) {
    admission_.trace().Error(Here{}, "%s", refusal.what());
    return give_(FailureOf(folder, ZORSysCallRefused("open", folder.Native(), refusal.what())));
  }
  const ZORSysPath listed =
      opened ? ZORSysPath{("/proc/self/fd/" + std::to_string(opened->descriptor.Get())).c_str()}
             : folder;
  ZORSysDirectoryIterator iterator;
  HRESULT listing = listed.GetDirectoryIterator(iterator);
  for (; listing == kOk; listing = iterator.Next()) {
    ZORSysPath item;
    HRESULT result = iterator.GetCurrentPath(item);
    if (Succeeded(result) && opened) result = NameBelow(folder, ZORSysPath{item}, item);
    const bool going = Succeeded(result)
                           ? Walk(std::move(item))
                           : give_(FailureOf(std::move(item), result, /*report=*/false));
    if (!going) return false;
  }
  const bool listed_all = Succeeded(listing) || listing == kNoMoreEntries;
  return listed_all || give_(FailureOf(folder, listing));
}

struct Batch {
  std::vector<TreeWalkStep> steps;
  bool last = false;
  std::exception_ptr failure;  // What the walk threw, in the last batch.
};

// Carries the steps from the walk's thread to the taker's, in batches.
class Handover {
 public:
  Handover() {
    queue_.Init(/*blocking=*/true, kBatchesAhead);
    StartBatch();
  }

  // On the walk's thread. False once the taker has stopped.
  bool Give(TreeWalkStep&& step) {
    if (stopped_) return false;
    batch_->steps.push_back(std::move(step));
    if (batch_->steps.size() == kStepsPerBatch) Send();
    return true;
  }
  void End(std::exception_ptr failure) {
    batch_->last = true;
    batch_->failure = std::move(failure);
    Send();
  }

  // On the taker's thread.
  std::unique_ptr<Batch> Take() {
    void* batch = nullptr;
    queue_.PopLast(&batch);
    return std::unique_ptr<Batch>{static_cast<Batch*>(batch)};
  }
  void Stop() { stopped_ = true; }

 private:
  void StartBatch() {
    batch_ = std::make_unique<Batch>();
    batch_->steps.reserve(kStepsPerBatch);
  }
  void Send() {
    queue_.PushFirst(batch_.release());
    StartBatch();
  }

  ZORSysTSDataQueue queue_;
  std::unique_ptr<Batch> batch_;  // Filled by the walk's thread.
  std::atomic<bool> stopped_ = false;
};

}  // namespace

void WalkTree(const ZORSysPath& folder, const TreeWalkOptions& options, const Admission& admission,
              const std::function<void(TreeWalkStep&)>& take) {
  Handover handover;
  const auto walk = [&] {
    std::exception_ptr failure;
    try {
      Walker{options, admission,
             [&](TreeWalkStep&& step) { return handover.Give(std::move(step)); }}
          .Walk(folder);
    } catch (...) {
      failure = std::current_exception();
    }
    handover.End(std::move(failure));
  };
  std::thread thread;
  try {
    thread = std::thread{walk};
  } catch (const std::system_error&) {
    Walker{options, admission,
           [&](TreeWalkStep&& step) {
             take(step);
             return true;
           }}
        .Walk(folder);
    return;
  }

  // Every batch is taken, even once `take` has thrown, so that the walk can end.
  std::exception_ptr failure;
  for (bool last = false; !last;) {
    const std::unique_ptr<Batch> batch = handover.Take();
    last = batch->last;
    for (TreeWalkStep& step : batch->steps) {
      if (failure) break;
      try {
        take(step);
      } catch (...) {
        failure = std::current_exception();
        handover.Stop();
      }
    }
    if (last && !failure) failure = batch->failure;
  }
  thread.join();
  if (failure) std::rethrow_exception(failure);
}
