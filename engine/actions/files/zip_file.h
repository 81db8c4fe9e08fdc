// Reads a media volume, whose entries are named by their content's hash, or a backup archive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/zip/entry.h"
#include "setupbase/io/file_owner.h"

class BlockDigest;
class VEKSysZipFile;
class ZipVolumeIndex;
class ZORInsBundle;
namespace ZORInsIO {
class StagedFile;
}

// Entries are streamed, never held whole. Every failure throws std::runtime_error, and so does an
// entry that is corrupt, does not have the expected size or, in a volume, has content of another
// SHA-256 than its name. What was written of such an entry is dropped.
class ZORInsZipFile {
 public:
  // A volume names each entry by the SHA-256 of its content; a backup archive by its path.
  enum class Naming { kByPath, kByContent };

  struct Entry {
    std::string name;  // Comes from the archive: not to be trusted as a path.
    std::uint64_t size;
    std::int64_t time;                    // Seconds since 1970.
    std::optional<unsigned> permissions;  // As chmod(2) takes them.
    ZipEntryKind kind = ZipEntryKind::kFile;
    std::optional<ZORInsIO::FileOwner> owner =
        std::nullopt;  // Given back where root writes the file.
  };

  // The message for a failure `status` of the zip or the bundle library.
  static std::string DescribeResult(std::int32_t status, const std::string& subject,
                                    const std::string& operation);
  // Throws unless `status`, from the zip or the bundle library, is 0.
  static void CheckResult(std::int32_t status, const std::string& subject,
                          const std::string& operation);
  [[noreturn]] static void ThrowIOError(int error_number, const std::string& subject,
                                        const std::string& operation);

  explicit ZORInsZipFile(std::string path, Naming naming = Naming::kByPath);
  ~ZORInsZipFile();

  std::vector<Entry> BrowseZip();

  // Replaces `file`, whose folder exists, in one step: any failure leaves it untouched. A `time` of
  // 0 and absent `permissions` or `owner` are not set; the owner only where root writes.
  void ExtractFile(const std::string& entry, const std::string& file, std::uint64_t size,
                   std::int64_t time, std::optional<unsigned> permissions,
                   const std::optional<ZORInsIO::FileOwner>& owner = std::nullopt);
  // The SHA-256 of a file entry's content in lower-case hexadecimal, as FileHasher gives a file's.
  std::string HashEntry(const std::string& entry, std::uint64_t size);
  // Puts the entry of a backup archive back as `folder`/`entry`, whatever its kind, as
  // VEKSysZipFile::ExtractFile does.
  void ExtractSaved(const std::string& folder, const std::string& entry);
  // Makes the folders that `folder`/`entry` lacks above it, from the archive's entries for them
  // where it has them.
  void MakeFoldersFor(const std::string& folder, const std::string& entry);
  // As ExtractFile, but reads the archive, which names its entries as `naming` says, through
  // `index` and leaves the file beside its place for the caller to commit: unnamed, or under the
  // folder's shared name, which only one thread at a time may use. It touches nothing but the
  // archive and the new file, so threads may call it side by side. Null for an unnamed file where
  // the folder's file system cannot hold one.
  static std::unique_ptr<ZORInsIO::StagedFile> StageFile(
      const ZipVolumeIndex& index, Naming naming, const std::string& entry, const std::string& file,
      std::uint64_t size, std::int64_t time, std::optional<unsigned> permissions, bool unnamed,
      const std::optional<ZORInsIO::FileOwner>& owner = std::nullopt);
  // Commits what StageFile wrote, or throws as ExtractFile does.
  static void PlaceFile(ZORInsIO::StagedFile& staged, const std::string& file);

  // `entry_path` is a full path below the folder of the bundle. False when the bundle's marker file
  // keeps the file out, so that nothing was written.
  bool ExtractToBundle(ZORInsBundle& bundle, const std::string& entry,
                       const std::string& entry_path, std::uint64_t size);
  // Adds the entry to `archive` as `copy` describes it, unless the archive has that name already.
  void CopyToArchive(VEKSysZipFile& archive, const std::string& entry, const Entry& copy);

 private:
  void OpenEntry(const std::string& entry, std::uint64_t size);
  template <typename Consumer>
  void ReadEntry(const std::string& entry, std::uint64_t size, Consumer consume);

  std::string path_;
  Naming naming_;
  std::unique_ptr<VEKSysZipFile> archive_;
  std::unique_ptr<BlockDigest> digest_;  // Made for the first entry of more than one block.
};
