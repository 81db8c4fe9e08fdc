#include "engine/actions/files/zip_file.h"

#include <strings.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/actions/files/block_digest.h"
#include "engine/actions/files/bundle.h"
#include "engine/core/exception.h"
#include "platform/bundles/result_codes.h"
#include "platform/zip/archive.h"
#include "platform/zip/volume_index.h"
#include "setupbase/io/sha256.h"
#include "setupbase/io/staged_file.h"
#include "setupbase/io/system_info.h"
#include "system/paths/errors.h"

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;
// Beyond it, a file that the workers write is digested on a thread of its own.
constexpr std::uint64_t kBackgroundDigestSize = 4 * 1024 * 1024;
constexpr char kOpenOperation[] = "OpenFileInZip";
constexpr char kReadOperation[] = "ReadBufferInZip";
constexpr char kAddOperation[] = "AddBufferInZip";
constexpr char kIOError[] = "IO error: ";

const char* PrefixOf(HRESULT status) {
  constexpr std::pair<HRESULT, const char*> kPrefixes[] = {
      {kAccessDenied, "Access denied: "},
      {kBundleEntryExists, "File already exists: "},
      {kBundleFileExcluded, "Excluded file: "},
      {kBundleEntryDamaged,
       "An entry of the bundle has damaged stored data, which \"ZORSysRscCmd -u\" names, so the "
       "bundle was not updated: "},
      {kZipNotOpen, "Archive is not opened yet: "},
      {kZipNotFound, "File not found: "},
      {kZipOutOfMemory, "Out of memory opening file: "},
      {kZipCorrupt, "File is corrupted or incomplete: "}};
  for (const auto& [code, prefix] : kPrefixes) {
    if (code == status) return prefix;
  }
  return kIOError;
}

// A fault of a volume's entry, which names only the entry: those who read it into a file name the
// file as well.
struct EntryFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void CheckEntryResult(std::int32_t status, const std::string& entry, const char* operation) {
  if (status != kOk) throw EntryFault{ZORInsZipFile::DescribeResult(status, entry, operation)};
}

// Runs `read`, which reads the entry that is to become `file`, naming the file in its faults.
template <typename Read>
void ReadInto(const std::string& file, Read read) {
  try {
    read();
  } catch (const EntryFault& fault) {
    throw std::runtime_error{std::string{fault.what()} + " for " + file};
  }
}

// A failure without a library status passes: that is how an entry that the bundle's filter excludes
// is dropped.
void CheckBundleResult(ResultCode code, const std::string& subject, const char* operation) {
  if (!IsSuccess(code)) ZORInsZipFile::CheckResult(StatusOf(code), subject, operation);
}

// Digits in either case name the same digest.
void RequireDigest(const std::string& entry, const std::string& hash) {
  if (strcasecmp(hash.c_str(), entry.c_str()) != 0) {
    throw EntryFault{ZORInsZipFile::DescribeResult(kZipCorrupt, entry, kReadOperation) +
                     ": its content has the SHA-256 " + hash};
  }
}

using Blocks = std::array<std::array<char, kBlockSize>, 2>;

// The SHA-256 of an entry that is read in blocks, when it is `wanted`: on the thread of
// `background`, made on first use, for an entry `in_background`, here for any other. A failure must
// not leave blocks of this entry in the background digest of the next.
class EntryDigest {
 public:
  EntryDigest(bool wanted, bool in_background, std::unique_ptr<BlockDigest>& background)
      : wanted_{wanted} {
    if (!wanted || !in_background) return;
    if (!background) background = std::make_unique<BlockDigest>();
    background_ = background.get();
  }
  ~EntryDigest() {
    if (background_ != nullptr) background_->Finish();
  }
  EntryDigest(const EntryDigest&) = delete;
  EntryDigest& operator=(const EntryDigest&) = delete;

  // `block` stays unchanged until the next call.
  void Add(std::string_view block) {
    if (background_ != nullptr) {
      background_->Add(block);
    } else if (wanted_) {
      digest_.Add(block.data(), block.size());
    }
  }
  std::string Finish() {
    return background_ != nullptr ? background_->Finish() : digest_.GetHash();
  }

 private:
  const bool wanted_;
  BlockDigest* background_ = nullptr;
  ZORInsHash::SHA256 digest_;
};

// Reads the `size` bytes of `entry`, of which there are some, through `read` in alternating blocks,
// so that a block is digested while the next is read, and hands each to `consume`.
template <typename Read, typename Consumer>
void ReadBlocks(const std::string& entry, std::uint64_t size, Blocks& blocks, EntryDigest& digest,
                Read read, Consumer consume) {
  std::size_t index = 0;
  for (std::size_t count = kBlockSize; count == kBlockSize; size -= count, index ^= 1) {
    char* const block = blocks[index].data();
    CheckEntryResult(read(block, &count), entry, kReadOperation);
    const bool wrong_size = count == kBlockSize ? count > size : count != size;
    if (wrong_size) CheckEntryResult(kZipCorrupt, entry, kReadOperation);
    digest.Add({block, count});
    consume({block, count});
  }
}

}  // namespace

// A failure of the system is worded as the system words it, after the call and its path where they
// are known; the call then stands in place of the library's operation, which may have made several
// (a close that renames, say). Any other is worded by its prefix, and only a code that has none by
// the code itself.
std::string ZORInsZipFile::DescribeResult(std::int32_t status, const std::string& subject,
                                          const std::string& operation) {
  const char* const prefix = PrefixOf(status);
  std::string reason = prefix == kIOError ? "error 0x" + ZORInsError::ToStatusHexa(status) : "";
  std::string step = operation;
  if (const std::optional<ZORSysFailure> failure = ZORSysFailureBehind(status)) {
    if (!failure->refusal.empty()) return failure->refusal;
    std::string where = failure->call;
    if (!failure->path.empty() && failure->path != subject) {
      where += (where.empty() ? "" : " ") + failure->path;
    }
    if (!failure->call.empty()) step.clear();
    reason =
        (where.empty() ? "" : where + ": ") + ZORInsSys::GetErrnoMessage(failure->error_number);
  } else if (const std::optional<int> error = ZORSysErrorOfResult(status)) {
    // Made on another thread, say the bundle writer's, or by a call that noted no path.
    reason = ZORInsSys::GetErrnoMessage(*error);
  }
  if (step.empty()) return prefix + subject + " (" + reason + ")";
  return prefix + subject + " (" + step + (reason.empty() ? "" : ": " + reason) + ")";
}

void ZORInsZipFile::CheckResult(std::int32_t status, const std::string& subject,
                                const std::string& operation) {
  if (status != kOk) throw std::runtime_error{DescribeResult(status, subject, operation)};
}

void ZORInsZipFile::ThrowIOError(int error_number, const std::string& subject,
                                 const std::string& operation) {
  throw std::runtime_error{kIOError + subject + " (" + operation + ": " +
                           ZORInsSys::GetErrnoMessage(error_number) + ")"};
}

ZORInsZipFile::ZORInsZipFile(std::string path, Naming naming)
    : path_{std::move(path)}, naming_{naming}, archive_{std::make_unique<VEKSysZipFile>()} {
  CheckResult(archive_->OpenZip(path_, ZipMode::kReadVolume), path_, "OpenZip");
}

ZORInsZipFile::~ZORInsZipFile() = default;

std::vector<ZORInsZipFile::Entry> ZORInsZipFile::BrowseZip() {
  std::vector<ZipEntry> listed;
  CheckResult(archive_->BrowseZip(&listed), path_, "BrowseZip");
  std::vector<Entry> entries;
  entries.reserve(listed.size());
  for (ZipEntry& entry : listed) {
    entries.push_back(
        {std::move(entry.name), entry.size, entry.time, entry.mode, entry.kind, entry.owner});
  }
  return entries;
}

// A volume need not hold an entry for empty files.
void ZORInsZipFile::OpenEntry(const std::string& entry, std::uint64_t size) {
  if (size != 0) CheckEntryResult(archive_->OpenFileInZip(entry), entry, kOpenOperation);
}

// Hands over the open entry in blocks, and an empty one as one empty block. The digest is taken
// on the way, beside the reading and the writing of the next block, so that checking a volume's
// entry costs no second pass over its bytes.
template <typename Consumer>
void ZORInsZipFile::ReadEntry(const std::string& entry, std::uint64_t size, Consumer consume) {
  const bool named_by_content = naming_ == Naming::kByContent;
  if (size == 0) {
    // No entry need hold an empty file, but a name still gives the digest of its content.
    if (named_by_content && !entry.empty()) RequireDigest(entry, ZORInsHash::SHA256::GetHash(""));
    return consume("");
  }
  static Blocks blocks;
  // Handing over the one block of a small entry would cost more than digesting it here.
  EntryDigest digest{named_by_content, size > kBlockSize, digest_};
  ReadBlocks(
      entry, size, blocks, digest,
      [this](char* block, std::size_t* count) {
        return archive_->ReadBufferInZip(block, kBlockSize, count);
      },
      consume);
  if (named_by_content) RequireDigest(entry, digest.Finish());
}

void ZORInsZipFile::ExtractFile(const std::string& entry, const std::string& file,
                                std::uint64_t size, std::int64_t time,
                                std::optional<unsigned> permissions,
                                const std::optional<ZORInsIO::FileOwner>& owner) {
  const auto check = [&](bool succeeded, const char* operation) {
    if (!succeeded) ThrowIOError(errno, file, operation);
  };
  ReadInto(file, [&] { OpenEntry(entry, size); });
  ZORInsIO::StagedFile output{file, permissions ? ZORInsIO::kPrivateMode : DEFFILEMODE,
                              ZORInsIO::StagedFile::kSharedName,
                              ZORInsIO::StagedFile::Owner::kWriter};
  check(static_cast<bool>(output), "open");
  ReadInto(file, [&] {
    ReadEntry(entry, size, [&](std::string_view block) { check(output.Write(block), "write"); });
  });
  if (owner) check(output.GiveTo(*owner), "fchown");
  if (permissions) check(output.SetMode(*permissions), "chmod");
  if (time != 0) check(output.SetTime(time), "utime");
  if (!output.Commit()) ThrowIOError(errno, file, output.FailedCall());
}

std::string ZORInsZipFile::HashEntry(const std::string& entry, std::uint64_t size) {
  OpenEntry(entry, size);
  ZORInsHash::SHA256 digest;
  ReadEntry(entry, size, [&](std::string_view block) { digest.Add(block.data(), block.size()); });
  return digest.GetHash();
}

void ZORInsZipFile::ExtractSaved(const std::string& folder, const std::string& entry) {
  CheckResult(archive_->ExtractFile(folder, entry), entry, "ExtractFile");
}

void ZORInsZipFile::MakeFoldersFor(const std::string& folder, const std::string& entry) {
  CheckResult(archive_->MakeFoldersOnTheWay(folder, entry), entry, "ExtractFile");
}

std::unique_ptr<ZORInsIO::StagedFile> ZORInsZipFile::StageFile(
    const ZipVolumeIndex& index, Naming naming, const std::string& entry, const std::string& file,
    std::uint64_t size, std::int64_t time, std::optional<unsigned> permissions, bool unnamed,
    const std::optional<ZORInsIO::FileOwner>& owner) {
  const auto check = [&](bool succeeded, const char* operation) {
    if (!succeeded) ThrowIOError(errno, file, operation);
  };
  // Each thread keeps its reader and its blocks for all the files it writes, on the heap: what a
  // thread holds in its own storage is cleared for every thread that the process starts, and each
  // file action starts its workers anew.
  thread_local const auto reader = std::make_unique<ZipEntryReader>();
  thread_local const auto blocks = std::make_unique_for_overwrite<Blocks>();
  if (size != 0) {
    ReadInto(file, [&] { CheckEntryResult(reader->Open(index, entry), entry, kOpenOperation); });
  }
  const mode_t new_file_mode = permissions ? ZORInsIO::kPrivateMode : DEFFILEMODE;
  using Owner = ZORInsIO::StagedFile::Owner;
  auto output = unnamed
                    ? std::make_unique<ZORInsIO::StagedFile>(ZORInsIO::StagedFile::Unnamed{}, file,
                                                             new_file_mode, Owner::kWriter)
                    : std::make_unique<ZORInsIO::StagedFile>(
                          file, new_file_mode, ZORInsIO::StagedFile::kSharedName, Owner::kWriter);
  if (unnamed && !*output && (errno == EOPNOTSUPP || errno == EISDIR)) return nullptr;
  check(static_cast<bool>(*output), "open");
  const bool empty = size == 0;
  const bool named_by_content = naming == Naming::kByContent;
  // A large file, which holds up the files placed behind it, is digested beside its inflating and
  // writing, as ReadEntry does.
  thread_local std::unique_ptr<BlockDigest> background;
  EntryDigest digest{named_by_content, size > kBackgroundDigestSize, background};
  ReadInto(file, [&] {
    if (!empty) {
      ReadBlocks(
          entry, size, *blocks, digest,
          [](char* block, std::size_t* count) {
            return reader->Read({block, kBlockSize}, count);
          },
          [&](std::string_view block) { check(output->Write(block), "write"); });
    }
    // As ReadEntry, which finds an empty file's content without reading the volume.
    if (named_by_content && (!empty || !entry.empty())) RequireDigest(entry, digest.Finish());
  });
  if (owner) check(output->GiveTo(*owner), "fchown");
  if (permissions) check(output->SetMode(*permissions), "chmod");
  if (time != 0) check(output->SetTime(time), "utime");
  return output;
}

void ZORInsZipFile::PlaceFile(ZORInsIO::StagedFile& staged, const std::string& file) {
  if (!staged.Commit()) ThrowIOError(errno, file, staged.FailedCall());
}

bool ZORInsZipFile::ExtractToBundle(ZORInsBundle& bundle, const std::string& entry,
                                    const std::string& entry_path, std::uint64_t size) {
  ReadInto(entry_path, [&] { OpenEntry(entry, size); });
  CheckBundleResult(bundle.OpenWriteEntry(entry_path, size), entry_path, "EntryOpen");
  if (!bundle.IsWriteEntryOpen()) return false;
  try {
    ReadInto(entry_path, [&] {
      ReadEntry(entry, size, [&](std::string_view block) {
        CheckBundleResult(bundle.WriteEntry(block.data(), block.size()), entry, "EntryWrite");
      });
    });
  } catch (...) {
    bundle.DropWriteEntry();
    throw;
  }
  CheckBundleResult(bundle.CloseWriteEntry(), entry, "EntryClose");
  return true;
}

void ZORInsZipFile::CopyToArchive(VEKSysZipFile& archive, const std::string& entry,
                                  const Entry& copy) {
  if (archive.HasEntry(copy.name)) return;
  OpenEntry(entry, copy.size);
  CheckResult(archive.StartEntry({.name = copy.name,
                                  .size = copy.size,
                                  .mode = copy.permissions,
                                  .time = copy.time,
                                  .owner = copy.owner}),
              copy.name, kOpenOperation);
  ReadEntry(entry, copy.size, [&](std::string_view block) {
    CheckResult(archive.AddBufferInZip(block), entry, kAddOperation);
  });
  CheckResult(archive.EndEntry(), entry, kAddOperation);
}
