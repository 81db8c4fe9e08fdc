#include "engine/actions/files/file_writers.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/actions/files/backups.h"
#include "engine/actions/files/zip_file.h"
#include "engine/core/environment.h"
#include "platform/zip/volume_index.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/staged_file.h"
#include "system/paths/errors.h"

namespace {

// Descriptors left to the rest of the process: logs, databases, archives, the workers' own, and the
// folders that the file layer keeps open for root.
constexpr rlim_t kOtherDescriptors = 64 + ZORInsIO::kMostKeptFolders;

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

// How many workers write, and how many files may wait; nothing where one thread is to write alone.
std::optional<std::pair<unsigned, std::size_t>> CountWriters() {
  const unsigned workers = GetWorkerCount();
  const std::size_t window = CountAllowedWaiting(workers);
  if (workers < 2 || window < workers) return std::nullopt;
  return std::pair{workers, window};
}

}  // namespace

bool FileWriters::CanPlaceIn(const std::string& folder) {
  ZORInsIO::StagedFile probe{ZORInsIO::StagedFile::Unnamed{},
                             folder + "/" + std::string{ZORInsIO::StagedFile::kSharedName},
                             ZORInsIO::kPrivateMode};
  if (!probe || !probe.Commit()) return false;
  ZORInsIO::DeleteIfPresent(folder + "/" + std::string{ZORInsIO::StagedFile::kSharedName});
  return true;
}

std::unique_ptr<FileWriters> FileWriters::Start(const std::string& archive,
                                                ZORInsZipFile::Naming naming, FailureReach reach,
                                                const ZORInsIO::Path& backup_folder) {
  if (!CountWriters()) return nullptr;
  return Start(ZipVolumeIndex::Open(archive), naming, reach, backup_folder);
}

std::unique_ptr<FileWriters> FileWriters::Start(std::shared_ptr<const ZipVolumeIndex> index,
                                                ZORInsZipFile::Naming naming, FailureReach reach,
                                                const ZORInsIO::Path& backup_folder) {
  const auto counts = CountWriters();
  if (!counts || !index) return nullptr;
  return std::make_unique<FileWriters>(std::move(index), naming, reach, counts->first,
                                       counts->second, backup_folder);
}

FileWriters::FileWriters(std::shared_ptr<const ZipVolumeIndex> index, ZORInsZipFile::Naming naming,
                         FailureReach reach, unsigned workers, std::size_t window,
                         const ZORInsIO::Path& backup_folder)
    : index_{std::move(index)},
      naming_{naming},
      replaced_room_{MakeBackupRoom(backup_folder, workers)},
      work_{workers, window, [this](Staged& staged) { Place(staged); }, reach} {}

FileWriters::~FileWriters() = default;

void FileWriters::Write(std::string entry, std::string file, std::uint64_t size, std::int64_t time,
                        std::optional<unsigned> permissions, std::optional<Backup> backup,
                        std::optional<ZORInsIO::FileOwner> owner) {
  work_.Add([this, entry = std::move(entry), file = std::move(file), size, time, permissions,
             backup = std::move(backup), owner](std::stop_token) mutable {
    Staged staged{.entry = std::move(entry),
                  .file = std::move(file),
                  .size = size,
                  .time = time,
                  .permissions = permissions,
                  .owner = owner,
                  .content = nullptr,
                  .backup = std::move(backup),
                  .replaced = {},
                  .places = true};
    if (staged.backup) {
      staged.replaced =
          VEKSysZipFile::Prepare(staged.file, staged.backup->base_folder, &replaced_room_);
      // Nothing is written that could not be placed.
      if (Failed(staged.replaced.status)) return staged;
    }
    staged.content = ZORInsZipFile::StageFile(*index_, naming_, staged.entry, staged.file, size,
                                              time, permissions, /*unnamed=*/true, owner);
    return staged;
  });
}

void FileWriters::Save(Backup backup, std::string path) {
  work_.Add([this, backup = std::move(backup), path = std::move(path)](std::stop_token) mutable {
    ZipPreparedFile saved = VEKSysZipFile::Prepare(path, backup.base_folder, &replaced_room_);
    return Staged{.entry = {},
                  .file = std::move(path),
                  .size = 0,
                  .time = 0,
                  .permissions = std::nullopt,
                  .owner = std::nullopt,
                  .content = nullptr,
                  .backup = std::move(backup),
                  .replaced = std::move(saved),
                  .places = false};
  });
}

// Runs for one file at a time, which may therefore use the folder's shared name.
void FileWriters::Place(Staged& staged) const {
  if (staged.backup) {
    const HRESULT status = staged.backup->archive->AddPrepared(staged.replaced);
    staged.replaced = {};
    if (Failed(status) && status != kAlreadyExists) {
      throw Unsaved{status, ZORSysFailureBehind(status)};
    }
  }
  if (!staged.places) return;
  if (!staged.content) {
    staged.content =
        ZORInsZipFile::StageFile(*index_, naming_, staged.entry, staged.file, staged.size,
                                 staged.time, staged.permissions, /*unnamed=*/false, staged.owner);
  }
  ZORInsZipFile::PlaceFile(*staged.content, staged.file);
  staged.content.reset();
}

void FileWriters::TakePlaced() { work_.Take(); }
