// Files of a media volume or of a backup archive written and placed on worker threads in their
// order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/actions/files/zip_file.h"
#include "engine/core/ordered_work.h"
#include "platform/zip/archive.h"
#include "system/paths/errors.h"

class ZipVolumeIndex;
namespace ZORInsIO {
class Path;
class StagedFile;
}  // namespace ZORInsIO

// Workers inflate, check and write each file unnamed beside its place, and place the files one by
// one in their order, so what is in place is always what one thread would have written so far.
// Behind a file that failed none is placed, unless the failure reaches itself only: then each of
// the others is placed all the same. The engine thread takes each placed file in turn and alone
// records it. At most as many files wait as the descriptor limit allows: each holds one open until
// it is placed. Dropping the writers leaves nothing of the files not yet placed. A file that
// replaces one that is to be saved first has the old one read and deflated on a worker too, and
// added to its backup archive right before it is placed.
class FileWriters {
 public:
  // Where the file that a new one replaces is saved. Only the writers may add to the archive
  // until every file that saves into it is placed.
  struct Backup {
    VEKSysZipFile* archive;
    std::string base_folder;
  };

  // What placing throws for a file whose replaced one could not be saved; the status is the
  // archive's, and the failure behind it that of the worker that placed the file.
  struct Unsaved {
    HRESULT status;
    std::optional<ZORSysFailure> failure;
  };

  // Null when the engine thread is to write the files itself: with one worker, or for an archive
  // that the index cannot read. `naming` is that of the archive's entries. Replaced files too large
  // to be held in memory are held in `backup_folder`, which is to be on the file system of the
  // backup archives.
  static std::unique_ptr<FileWriters> Start(const std::string& archive,
                                            ZORInsZipFile::Naming naming, FailureReach reach,
                                            const ZORInsIO::Path& backup_folder);
  // As above, through the index of the archive that the caller has read already; null too for a
  // null index.
  static std::unique_ptr<FileWriters> Start(std::shared_ptr<const ZipVolumeIndex> index,
                                            ZORInsZipFile::Naming naming, FailureReach reach,
                                            const ZORInsIO::Path& backup_folder);
  // Whether a file can be written unnamed in `folder` and linked into place, which the writers
  // need wherever they write.
  static bool CanPlaceIn(const std::string& folder);

  FileWriters(std::shared_ptr<const ZipVolumeIndex> index, ZORInsZipFile::Naming naming,
              FailureReach reach, unsigned workers, std::size_t window,
              const ZORInsIO::Path& backup_folder);
  ~FileWriters();

  // False when TakePlaced must come before the next Write.
  bool HasRoom() const { return work_.HasRoom(); }
  bool empty() const { return work_.empty(); }

  // As ZORInsZipFile::ExtractFile, whose folder must exist, once the file is placed; with a
  // `backup`, what is at `file` is saved first.
  void Write(std::string entry, std::string file, std::uint64_t size, std::int64_t time,
             std::optional<unsigned> permissions, std::optional<Backup> backup = std::nullopt,
             std::optional<ZORInsIO::FileOwner> owner = std::nullopt);
  // Saves what is at `path`, a folder say, in its turn among the files.
  void Save(Backup backup, std::string path);
  // Waits until the oldest file not taken is in place, or throws what writing or placing it threw,
  // or, unless a failure reaches itself only, what a file before it threw.
  void TakePlaced();

 private:
  struct Staged {
    std::string entry;
    std::string file;
    std::uint64_t size;
    std::int64_t time;
    std::optional<unsigned> permissions;
    std::optional<ZORInsIO::FileOwner> owner;
    std::unique_ptr<ZORInsIO::StagedFile> content;  // Null when it could not be staged unnamed.
    std::optional<Backup> backup;
    ZipPreparedFile replaced;  // Read when there is a backup.
    bool places = true;        // False for what is only saved.
  };

  void Place(Staged& staged) const;

  std::shared_ptr<const ZipVolumeIndex> index_;
  ZORInsZipFile::Naming naming_;
  // Where the replaced files are held between being read and being saved.
  ZipRoom replaced_room_;
  OrderedWork<Staged> work_;
};
