// Files of a volume written and placed on worker threads in their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/ordered_work.h"
#include "platform/zip/archive.h"

class ZipVolumeIndex;
namespace ZORInsIO {
class Path;
class StagedFile;
}  // namespace ZORInsIO

// Workers inflate, check and write each file unnamed beside its place, and place the files one by
// one in their order, so what is in place is always a head of the rows, as if one thread had
// written them, and none is placed behind one that failed. The engine thread takes each placed file
// in turn and alone records it. At most as many files wait as the descriptor limit allows: each
// holds one open until it is placed. Dropping the writers leaves nothing of the files not yet
// placed. A file that replaces one that is to be saved first has the old one read and deflated on
// a worker too, and added to its backup archive right before it is placed.
class FileWriters {
 public:
  // Where the file that a new one replaces is saved. Only the writers may add to the archive
  // until every file that saves into it is placed.
  struct Backup {
    VEKSysZipFile* archive;
    std::string base_folder;
  };

  // What placing throws for a file whose replaced one could not be saved; the status is the
  // archive's.
  struct Unsaved {
    HRESULT status;
  };

  // Null when the engine thread is to write the files itself: with one worker, or for a volume
  // that the index cannot read. Replaced files too large to be held in memory are held in
  // `backup_folder`, which is to be on the file system of the backup archives.
  static std::unique_ptr<FileWriters> Start(const std::string& volume,
                                            const ZORInsIO::Path& backup_folder);
  // Whether a file can be written unnamed in `folder` and linked into place, which the writers
  // need wherever they write.
  static bool CanPlaceIn(const std::string& folder);

  FileWriters(std::shared_ptr<const ZipVolumeIndex> index, unsigned workers, std::size_t window,
              const ZORInsIO::Path& backup_folder);
  ~FileWriters();

  // False when TakePlaced must come before the next Write.
  bool HasRoom() const { return work_.HasRoom(); }
  bool empty() const { return work_.empty(); }

  // As ZORInsZipFile::ExtractFile, whose folder must exist, once the file is placed; with a
  // `backup`, what is at `file` is saved first.
  void Write(std::string entry, std::string file, std::uint64_t size, std::int64_t time,
             unsigned permissions, std::optional<Backup> backup = std::nullopt);
  // Waits until the oldest file not taken is in place, or throws what writing or placing it, or a
  // file before it, threw.
  void TakePlaced();

 private:
  struct Staged {
    std::string entry;
    std::string file;
    std::uint64_t size;
    std::int64_t time;
    unsigned permissions;
    std::unique_ptr<ZORInsIO::StagedFile> content;  // Null when it could not be staged unnamed.
    std::optional<Backup> backup;
    ZipPreparedFile replaced;  // Read when there is a backup.
  };

  void Place(Staged& staged) const;

  std::shared_ptr<const ZipVolumeIndex> index_;
  // Where the replaced files are held between being read and being saved.
  ZipRoom replaced_room_;
  OrderedWork<Staged> work_;
};
