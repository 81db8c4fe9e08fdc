#include "engine/actions/files/bundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "bundles/bundle_api.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/file_list.h"
#include "engine/actions/files/zip_file.h"
#include "platform/bundles/entry_path.h"
#include "platform/bundles/resources.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/sha256.h"
#include "setupbase/io/trust.h"
#include "system/paths/errors.h"
#include "system/paths/path.h"

namespace {

using ZORInsIO::Path;

constexpr ResultModule kModule{48};
constexpr ResultCode kNotOpen = kModule.Error();
constexpr std::size_t kCopyBlockSize = 256 * 1024;

// Closing reports the library's status only with a failure.
ResultCode Closed(HRESULT status) {
  return Failed(status) ? kModule.Wrap(status) : kModule.Success();
}

ResultCode FirstFailure(ResultCode first, ResultCode second) {
  return IsSuccess(first) ? second : first;
}

// The failure is noted, with the call, the folder and the error number, for the message.
HRESULT CreateFolder(const std::string& folder) {
  try {
    ZORInsIO::CreateDir(folder);
    return kOk;
  } catch (const std::runtime_error&) {
    return ZORSysCallFailed("mkdir", folder, errno != 0 ? errno : EIO);
  }
}

// The reader answers a plain failure for stored data that does not match its checksum.
bool IsDamage(ResultCode code) {
  const std::int32_t status = StatusOf(code);
  return (status == kFail || status == kBundleEntryDamaged || status == kZipCorrupt) &&
         !ZORSysErrorOfResult(status);
}

// The call and the cause; `bundle` is named where the cause is not the entry's own damage.
std::string DescribeFailure(ResultCode code, const std::string& bundle, const char* call) {
  if (IsDamage(code)) {
    return std::string{"its stored data cannot be read or does not match its checksum ("} + call +
           (bundle.empty() ? "" : " " + bundle) + ")";
  }
  return ZORInsZipFile::DescribeResult(StatusOf(code), bundle, call);
}

std::string ToLowerHex(const BundleChecksum& checksum) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : checksum) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

}  // namespace

struct ZORInsBundle::Handles {
  ZORSysRscHandle* reader = nullptr;
  ZORSysRscResource* read_entry = nullptr;
  void* writer = nullptr;
  void* write_entry = nullptr;
};

std::optional<std::string> ZORInsBundle::EntryNameOf(const std::string& dest,
                                                     const std::string& token) {
  if (token.empty()) return dest;
  const std::optional<std::size_t> position = FindOSDirectory(dest, token);
  if (!position) return std::nullopt;
  return std::string{dest}.erase(*position, token.size() + 1);
}

ZORInsBundle::ZORInsBundle() : handles_{std::make_unique<Handles>()} {}

ZORInsBundle::~ZORInsBundle() { Abandon(); }

ResultCode ZORInsBundle::SetPath(std::string folder) {
  folder_ = std::move(folder);
  return Close();
}

ResultCode ZORInsBundle::Close() {
  const ResultCode reader = CloseReader();
  return FirstFailure(reader, CloseWriter());
}

void ZORInsBundle::Abandon() {
  CloseReader();
  DropWriteEntry();
  ZORSysRscBundleAbandon(&handles_->writer);
}

ResultCode ZORInsBundle::OpenReader() {
  if (const ResultCode code = CloseReader(); !IsSuccess(code)) return code;
  if (!HasPath()) return kModule.Wrap(kInvalidArgument);
  return kModule.Wrap(ZORSysRscInitializeEx(folder_, ZORSysRscGetBundleName(), &handles_->reader));
}

ResultCode ZORInsBundle::CloseReader() {
  if (handles_->reader == nullptr) return kModule.Success();
  const ResultCode entry = CloseReadEntry();
  return FirstFailure(entry, Closed(ZORSysRscFinalizeEx(&handles_->reader)));
}

ResultCode ZORInsBundle::OpenReadEntry(const std::string& name) {
  const ResultCode ready = handles_->reader == nullptr ? OpenReader() : CloseReadEntry();
  if (!IsSuccess(ready)) return ready;
  const Path path = Path{Path::Sep} + name;
  ZORSysRscSearchPath search_path;
  if (const HRESULT status = search_path.Add(path.GetParent().GetPath()); Failed(status)) {
    return kModule.Wrap(status);
  }
  return kModule.Wrap(
      ZORSysRscOpenEx(handles_->reader, &handles_->read_entry, &search_path, path.GetFileName()));
}

std::optional<std::uint64_t> ZORInsBundle::GetReadEntrySize() const {
  ZORSysRscStat status;
  if (handles_->read_entry == nullptr ||
      Failed(ZORSysRscGetInfo(handles_->read_entry, status, nullptr))) {
    return std::nullopt;
  }
  return status.size;
}

ResultCode ZORInsBundle::ReadEntry(void* buffer, std::size_t size) {
  if (handles_->read_entry == nullptr) return kNotOpen;
  return kModule.Wrap(ZORSysRscRead(handles_->read_entry, buffer, size));
}

ResultCode ZORInsBundle::CloseReadEntry() {
  if (handles_->read_entry == nullptr) return kModule.Success();
  return Closed(ZORSysRscClose(&handles_->read_entry));
}

std::string ZORInsBundle::DescribeBlockedWriter(std::string_view retry) const {
  if (!HasPath()) return {};
  // The writer makes the new bundle under this name and renames it over the old one; it clears a
  // file that an earlier writer left there, and nothing else.
  const std::string working = PathOf("~" + std::string{ZORSysRscGetBundleName()} + ".new");
  struct stat status;
  if (lstat(working.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return {};
  const char* const kind = S_ISDIR(status.st_mode)   ? "a folder"
                           : S_ISLNK(status.st_mode) ? "a link"
                                                     : "something that is not a file";
  const std::string owner = ZORInsIO::DescribeUser(status.st_uid);
  return "The bundle \"" + PathOf(ZORSysRscGetBundleName()) + "\" cannot be written: \"" + working +
         "\", the name that its writer works under, is taken by " + kind + " of " + owner +
         ", which is none of the writer's; move it away, then " + std::string{retry} + ".";
}

std::string ZORInsBundle::DescribeUntrustedPlace() const {
  if (!HasPath()) return {};
  const std::string bundle = PathOf(ZORSysRscGetBundleName());
  std::string why = ZORInsIO::WhyRootMayNotTrust(bundle);
  if (why.empty()) return {};
  return "The bundle \"" + bundle + "\" is not safe from other users: " + why;
}

std::string ZORInsBundle::RefuseUntrustedPlace() const {
  std::string why = DescribeUntrustedPlace();
  if (why.empty()) return why;
  return why + ", so another user could change what root writes there. Make them root's alone, " +
         "or set " + ZORInsIO::kAllowUntrustedSwitch + "=1 to allow it.";
}

std::string ZORInsBundle::ClearWriterLeftover() const {
  if (!HasPath()) return {};
  // Only a file is the writer's; anything else there is told by DescribeBlockedWriter.
  struct stat standing;
  const std::string working = PathOf("~" + std::string{ZORSysRscGetBundleName()} + ".new");
  if (lstat(working.c_str(), &standing) != 0 || !S_ISREG(standing.st_mode)) return {};
  const std::string bundle = PathOf(ZORSysRscGetBundleName());
  const HRESULT status = ZORSysRscBundleClearLeftover(ZORSysPath{bundle.c_str()});
  if (status == kFileBusy) {
    return "The bundle \"" + bundle + "\" is being written by another process, which holds \"" +
           working + "\".";
  }
  return Succeeded(status) ? std::string{}
                           : ZORInsZipFile::DescribeResult(status, bundle, "ClearLeftover");
}

ResultCode ZORInsBundle::OpenWriter() {
  if (const ResultCode code = CloseWriter(); !IsSuccess(code)) return code;
  if (const HRESULT made = CreateFolder(folder_); Failed(made)) return kModule.Wrap(made);
  const ZORSysPath root{folder_.c_str()};
  ZORSysPath file{root};
  file.Add(ZORSysRscGetBundleName());
  const char* const no_marker = nullptr;
  return kModule.Wrap(
      ZORSysRscBundleInitialize(&handles_->writer, file, &root, no_marker, /*new_bundle=*/false));
}

ResultCode ZORInsBundle::CloseWriter() {
  if (handles_->writer == nullptr) return kModule.Success();
  ResultCode entries = CloseWriteEntry();
  // Entries are stored in the background, and finalising would go on without one that was lost.
  if (ZORSysRscResult** lost = ZORSysRscBundleGetResults(handles_->writer, nullptr)) {
    entries = kModule.Wrap(lost[0]->code());
    // Met on the writer's thread, and worded on this one.
    if (lost[0]->failure()) ZORSysNoteFailure(*lost[0]->failure());
  }
  if (IsSuccess(entries)) return Closed(ZORSysRscBundleFinalize(&handles_->writer));
  ZORSysRscBundleAbandon(&handles_->writer);
  return entries;
}

ResultCode ZORInsBundle::OpenWriteEntry(const std::string& path, std::uint64_t size) {
  if (size >= UINT_MAX) return kModule.Wrap(kSizeOverflow);
  const ResultCode ready = handles_->writer == nullptr ? OpenWriter() : CloseWriteEntry();
  if (!IsSuccess(ready)) return ready;
  ZORSysPath entry;
  if (const HRESULT set = entry.Set(path.c_str()); Failed(set)) {
    // The writer would refuse it without a word.
    return kModule.Wrap(ZORSysNoteFailure(
        {.result = kFail,
         .error_number = 0,
         .call = "EntryOpen",
         .path = path,
         .refusal = "\"" + path + "\" cannot be an entry of the bundle: " +
                    (set == kPathTooLong ? "its path is longer than the 1024 bytes that the "
                                           "bundle's writer takes"
                                         : "its path is no UTF-8 text, which the bundle's writer "
                                           "takes only")}));
  }
  const HRESULT status = ZORSysRscBundleEntryOpen(handles_->writer, &handles_->write_entry, entry,
                                                  /*runtime=*/true, static_cast<unsigned>(size),
                                                  /*replace=*/true, /*compress=*/false);
  return status == kBundleFileExcluded ? kModule.Success() : kModule.Wrap(status);
}

bool ZORInsBundle::IsWriteEntryOpen() const { return handles_->write_entry != nullptr; }

ResultCode ZORInsBundle::WriteEntry(const void* buffer, std::size_t size) {
  if (handles_->write_entry == nullptr) return kNotOpen;
  if (size > INT_MAX) return kModule.Wrap(kSizeOverflow);
  return kModule.Wrap(ZORSysRscBundleEntryWrite(
      handles_->write_entry, static_cast<const char*>(buffer), static_cast<int>(size), nullptr));
}

ResultCode ZORInsBundle::CloseWriteEntry() {
  if (handles_->write_entry == nullptr) return kModule.Success();
  return Closed(ZORSysRscBundleEntryClose(&handles_->write_entry));
}

void ZORInsBundle::DropWriteEntry() {
  if (handles_->write_entry == nullptr) return;
  constexpr int kDropsTheEntry = -1;
  ZORSysRscBundleEntryWrite(handles_->write_entry, "", kDropsTheEntry, nullptr);
  CloseWriteEntry();
}

ResultCode ZORInsBundle::DeleteEntry(const std::string& path) {
  const ResultCode ready = handles_->writer == nullptr ? OpenWriter() : CloseWriteEntry();
  if (!IsSuccess(ready)) return ready;
  return kModule.Wrap(ZORSysRscBundleEntryDelete(handles_->writer, MakeAbsolutePath(path).c_str()));
}

std::string ZORInsBundle::PathOf(const std::string& name) const {
  return (Path{folder_} + name).GetPath();
}

ResultCode ZORInsBundle::DigestEntry(const std::string& name, std::string& digest) {
  if (const ResultCode opened = OpenReadEntry(name); !IsSuccess(opened)) return opened;
  ZORSysRscStat status;
  if (const HRESULT result = ZORSysRscGetInfo(handles_->read_entry, status, nullptr);
      Failed(result)) {
    return kModule.Wrap(result);
  }
  std::string content;
  try {
    content.resize(status.size);
  } catch (const std::bad_alloc&) {
    return kModule.Wrap(kOutOfMemory);
  }
  if (const ResultCode read = ReadEntry(content.data(), content.size()); !IsSuccess(read))
    return read;
  digest = ToLowerHex(status.checksum);
  return kModule.Success();
}

bool ZORInsBundle::HasEntry(const std::string& name) { return IsSuccess(OpenReadEntry(name)); }

std::optional<std::vector<std::string>> ZORInsBundle::ListEntries() {
  if (handles_->reader == nullptr && !IsSuccess(OpenReader())) return std::nullopt;
  std::vector<std::string> names;
  if (Failed(ZORSysRscListEntries(handles_->reader, names))) return std::nullopt;
  return names;
}

bool ZORInsBundle::LacksEntry(const std::string& name) {
  return StatusOf(OpenReadEntry(name)) == kNotFound;
}

std::string ZORInsBundle::DescribeUnreadableEntry(const std::string& name) {
  // A bundle that cannot be opened says nothing of the entry itself.
  if (const ResultCode opened = handles_->reader == nullptr ? OpenReader() : kModule.Success();
      !IsSuccess(opened)) {
    const std::string bundle = PathOf(ZORSysRscGetBundleName());
    return "The bundle \"" + bundle + "\", which holds the entry \"" + name + "\", " +
           (IsDamage(opened) ? "is damaged: its index or the list of a folder's entries cannot be "
                               "read or does not match its checksum"
                             : "cannot be read: " + DescribeFailure(opened, bundle, "Initialize"));
  }
  std::string digest;
  const ResultCode read = DigestEntry(name, digest);
  if (IsSuccess(read) || StatusOf(read) == kNotFound) return {};
  const std::string bundle = PathOf(ZORSysRscGetBundleName());
  return "Entry \"" + name + "\" of the bundle \"" + bundle + "\" " +
         (IsDamage(read)
              ? "is damaged: its stored data cannot be read or does not match its checksum"
              : "cannot be read: " + DescribeFailure(read, bundle, "ReadEntry"));
}

std::string ZORInsBundle::RefuseUnreadableEntry(const std::string& name, const std::string& fate) {
  const std::string why = DescribeUnreadableEntry(name);
  if (why.empty()) return {};
  return why + ", and this level " + fate +
         ", so nothing was changed. Restore the bundle from your own backup, or uninstall and "
         "install again.";
}

std::string ZORInsBundle::CopyEntryTo(ZORInsBundle& other, const std::string& name) {
  const std::string from = PathOf(ZORSysRscGetBundleName());
  const std::string to = other.PathOf(ZORSysRscGetBundleName());
  if (const ResultCode opened = OpenReadEntry(name); !IsSuccess(opened)) {
    return DescribeFailure(opened, from, "EntryOpen");
  }
  const std::optional<std::uint64_t> size = GetReadEntrySize();
  if (!size) return DescribeFailure(kModule.Wrap(kFail), from, "GetInfo");
  if (const ResultCode opened = other.OpenWriteEntry(other.PathOf(name), *size);
      !IsSuccess(opened)) {
    return DescribeFailure(opened, to, "EntryOpen");
  }
  // A copy that is to be given back later must not be filtered.
  if (!other.IsWriteEntryOpen()) {
    return "the marker file that VEKBundleFMPath names keeps it out of \"" + to +
           "\"; unset VEKBundleFMPath, or name a marker file that takes every file";
  }

  std::string block;
  std::uint64_t left = *size;
  do {
    block.resize(std::min<std::uint64_t>(left, kCopyBlockSize));
    if (const ResultCode read = ReadEntry(block.data(), block.size()); !IsSuccess(read)) {
      other.DropWriteEntry();
      return DescribeFailure(read, from, "ReadEntry");
    }
    if (const ResultCode written = other.WriteEntry(block.data(), block.size());
        !IsSuccess(written)) {
      other.DropWriteEntry();
      return DescribeFailure(written, to, "EntryWrite");
    }
    left -= block.size();
  } while (left != 0);
  if (const ResultCode closed = other.CloseWriteEntry(); !IsSuccess(closed)) {
    return DescribeFailure(closed, to, "EntryClose");
  }
  return {};
}

std::optional<std::string> ZORInsBundle::HashEntry(const std::string& name) {
  if (!HasEntry(name)) return std::nullopt;
  const std::optional<std::uint64_t> size = GetReadEntrySize();
  if (!size) return std::nullopt;
  ZORInsHash::SHA256 digest;
  std::string block;
  for (std::uint64_t left = *size; left != 0; left -= block.size()) {
    block.resize(std::min<std::uint64_t>(left, kCopyBlockSize));
    if (!IsSuccess(ReadEntry(block.data(), block.size()))) return std::nullopt;
    digest.Add(block);
  }
  return digest.GetHash();
}

// Both readers show their bundles as they were last closed. A name that was saved since then is
// saved again, but from the same, old content.
std::string ZORInsBundle::BackupEntry(const std::string& level, const std::string& name,
                                      const Path& backup_folder) {
  ZORInsBundle& backup = ZORInsActionFile::GetBundle(level, backup_folder);
  if (backup.HasEntry(name)) return {};
  const std::string why = CopyEntryTo(backup, name);
  if (why.empty()) return {};
  return "Failed to back up entry \"" + name + "\" of the bundle \"" +
         PathOf(ZORSysRscGetBundleName()) + "\": " + why;
}
