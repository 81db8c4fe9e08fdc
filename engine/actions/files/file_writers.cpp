#include "engine/actions/files/file_writers.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/actions/files/zip_file.h"
#include "engine/core/environment.h"
#include "platform/zip/volume_index.h"
#include "setupbase/io/staged_file.h"

namespace {

// Enough files in hand that no worker waits for the engine thread to name the next, nor for a large
// file to be placed: the large files of a tree come in runs, and each holds back the placing of all
// behind it, so the next large one should be written beside it rather than after it.
constexpr std::size_t kFilesPerWorker = 64;
// Descriptors left to the rest of the process: logs, databases, archives, the workers' own.
constexpr rlim_t kOtherDescriptors = 64;

// How many files may wait, each with its descriptor, for their turn.
std::size_t CountAllowedWaiting(unsigned workers) {
  rlimit limit;
  std::size_t allowed = workers * kFilesPerWorker;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    allowed = std::min<rlim_t>(
        allowed, limit.rlim_cur / 2 - std::min(limit.rlim_cur / 2, kOtherDescriptors));
  }
  return allowed;
}

}  // namespace

bool FileWriters::CanPlaceIn(const std::string& folder) {
  ZORInsIO::StagedFile probe{ZORInsIO::StagedFile::Unnamed{},
                             folder + "/" + std::string{ZORInsIO::StagedFile::kSharedName},
                             ZORInsIO::kPrivateMode};
  if (!probe || !probe.Commit()) return false;
  unlink((folder + "/" + std::string{ZORInsIO::StagedFile::kSharedName}).c_str());
  return true;
}

std::unique_ptr<FileWriters> FileWriters::Start(const std::string& volume) {
  const unsigned workers = GetWorkerCount();
  const std::size_t window = CountAllowedWaiting(workers);
  if (workers < 2 || window < workers) return nullptr;
  std::shared_ptr<const ZipVolumeIndex> index = ZipVolumeIndex::Open(volume);
  if (!index) return nullptr;
  return std::make_unique<FileWriters>(std::move(index), workers, window);
}

FileWriters::FileWriters(std::shared_ptr<const ZipVolumeIndex> index, unsigned workers,
                         std::size_t window)
    : index_{std::move(index)}, work_{workers, window, [this](Staged& staged) { Place(staged); }} {}

FileWriters::~FileWriters() = default;

void FileWriters::Write(std::string entry, std::string file, std::uint64_t size, std::int64_t time,
                        unsigned permissions) {
  work_.Add([this, entry = std::move(entry), file = std::move(file), size, time,
             permissions](std::stop_token) mutable {
    auto content = ZORInsZipFile::StageFile(*index_, entry, file, size, time, permissions,
                                            /*unnamed=*/true);
    return Staged{.entry = std::move(entry),
                  .file = std::move(file),
                  .size = size,
                  .time = time,
                  .permissions = permissions,
                  .content = std::move(content)};
  });
}

// Runs for one file at a time, which may therefore use the folder's shared name.
void FileWriters::Place(Staged& staged) const {
  if (!staged.content) {
    staged.content = ZORInsZipFile::StageFile(*index_, staged.entry, staged.file, staged.size,
                                              staged.time, staged.permissions, /*unnamed=*/false);
  }
  ZORInsZipFile::PlaceFile(*staged.content, staged.file);
  staged.content.reset();
}

void FileWriters::TakePlaced() { work_.Take(); }
