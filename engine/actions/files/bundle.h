// The resource bundle of one folder, for reading and for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result_code.h"

namespace ZORInsIO {
class Path;
}

// The reader takes entry names relative to the folder; the writer takes full paths, and drops an
// entry outside the folder. Each side opens on first use, and what was written is complete on disk
// only after Close. Failures are returned, with the library's status wrapped in the code.
class ZORInsBundle {
 public:
  // The entry name of a file whose `dest` starts with the media's operating-system folder `token`.
  // Nothing for any other file, which is then a plain one whatever media.db says.
  static std::optional<std::string> EntryNameOf(const std::string& dest, const std::string& token);

  ZORInsBundle();
  // Abandons what was written since the last Close.
  ~ZORInsBundle();

  // Closes what was open.
  ResultCode SetPath(std::string folder);
  bool HasPath() const { return !folder_.empty(); }
  const std::string& GetPath() const { return folder_; }
  // Where the writer takes the entry `name` from, whatever folder the file would have as a plain
  // one.
  std::string PathOf(const std::string& name) const;

  ResultCode OpenReader();
  ResultCode CloseReader();
  ResultCode OpenReadEntry(const std::string& name);
  // Nothing when no entry is open.
  std::optional<std::uint64_t> GetReadEntrySize() const;
  ResultCode ReadEntry(void* buffer, std::size_t size);
  ResultCode CloseReadEntry();

  // Why the writer could not start: what takes the name that it works under beside the bundle, and
  // the way out, which ends in `retry`. Empty when nothing stands in its way there.
  std::string DescribeBlockedWriter(std::string_view retry = "run the installer again") const;
  // For root, why another user could change the bundle or what its writer puts in its folder: the
  // folder, the bundle or a folder above them is hers or others may write it, or a link on the way
  // is; empty when only root may change them. The writer goes by their names, so the folder is
  // judged more strictly than a folder of plain files, which the file layer enters by descriptor.
  std::string DescribeUntrustedPlace() const;
  // The same, as the refusal of a writer, with the way out.
  std::string RefuseUntrustedPlace() const;
  // Removes the working file that a killed writer left beside the bundle, as the next writer would,
  // for a run that may write none; what is no file there stays. Empty on success, else the call
  // that failed and why. Throws where root's walk refuses a folder or link on the way.
  std::string ClearWriterLeftover() const;
  ResultCode OpenWriter();
  ResultCode CloseWriter();
  // Opens no entry, and succeeds, for a file that the bundle's marker file keeps out.
  ResultCode OpenWriteEntry(const std::string& path, std::uint64_t size);
  bool IsWriteEntryOpen() const;
  ResultCode WriteEntry(const void* buffer, std::size_t size);
  ResultCode CloseWriteEntry();
  // Forgets the open entry instead, for one that could not be written whole.
  void DropWriteEntry();
  ResultCode DeleteEntry(const std::string& path);

  ResultCode Close();
  // Closes the bundle and leaves its file as it was.
  void Abandon();

  // Reads the entry whole, which fails unless its stored bytes match its checksum, and gives that
  // checksum: the SHA-256 of its content in lower-case hexadecimal.
  ResultCode DigestEntry(const std::string& name, std::string& digest);
  bool HasEntry(const std::string& name);
  // The names of every entry, for the reader; nothing when the bundle cannot be read.
  std::optional<std::vector<std::string>> ListEntries();
  // Whether the entry is known to be absent. A bundle that cannot be read neither has nor lacks it.
  bool LacksEntry(const std::string& name);
  // The SHA-256 of the entry's content, as the records give it; nothing when it cannot be read.
  std::optional<std::string> HashEntry(const std::string& name);
  // Why the entry cannot be read whole: its stored data is damaged, or the call that failed and the
  // system's words. Empty when it can be, and when the bundle lacks it.
  std::string DescribeUnreadableEntry(const std::string& name);
  // The refusal of a run that needs the entry whole, which `fate` tells ("keeps it as it is"), with
  // the way out. Empty when the entry can be read whole, and when the bundle lacks it.
  std::string RefuseUnreadableEntry(const std::string& name, const std::string& fate);
  // Copies an entry into `other`, replacing the one of that name there. Empty on success, else the
  // call that failed and why.
  std::string CopyEntryTo(ZORInsBundle& other, const std::string& name);
  // Saves an entry in the backup bundle of `level`. The first copy of a name stays. Empty on
  // success, else a line that names the entry, both bundles, the call and the cause.
  std::string BackupEntry(const std::string& level, const std::string& name,
                          const ZORInsIO::Path& backup_folder);

 private:
  struct Handles;

  std::string folder_;
  std::unique_ptr<Handles> handles_;
};
