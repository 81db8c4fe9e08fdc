#include "platform/bundles/bundle_handler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/bundles/codec.h"
#include "platform/bundles/entry_path.h"
#include "platform/bundles/result_codes.h"

namespace {

// One byte of an LZ4 block never stands for more raw bytes than this.
constexpr std::uint64_t kMaxLz4Ratio = 255;

bool IsListFileEntry(const ZORSysIndexEntry* entry) {
  return IsListFile(entry->GetPath().folder, entry->GetFileName());
}

bool HasPlausibleSizes(const ZORSysIndexEntry& entry) {
  const std::uint64_t raw = entry.GetRawSize();
  const std::uint64_t stored = entry.GetCompSize();
  if (!entry.GetIsCompressed()) return raw == stored && raw <= kMaxBundleEntrySize;
  return stored < raw && raw < kLz4SizeLimit && raw <= stored * kMaxLz4Ratio;
}

bool LiesWithin(const ZORSysIndexEntry& entry, std::uint64_t begin, std::uint64_t end) {
  return begin <= entry.GetOffset() && entry.GetOffset() <= end &&
         entry.GetCompSize() <= end - entry.GetOffset();
}

// An update overwrites the list files, so only those that close the index may lie in their part.
bool LieInTheirParts(const std::vector<ZORSysIndexEntry*>& entries, const BundleHeader& header) {
  const auto list_files =
      std::find_if_not(entries.rbegin(), entries.rend(), IsListFileEntry).base();
  const auto in_content_part = [&](const ZORSysIndexEntry* entry) {
    return entry->GetIsSecable()
               ? LiesWithin(*entry, header.secable_part_offset, header.list_file_offset)
               : LiesWithin(*entry, BundleHeader::kSize, header.secable_part_offset);
  };
  const auto in_list_part = [&](const ZORSysIndexEntry* entry) {
    return LiesWithin(*entry, header.list_file_offset, header.index_offset);
  };
  return std::all_of(entries.begin(), list_files, in_content_part) &&
         std::all_of(list_files, entries.end(), in_list_part);
}

bool AnyOverlap(const std::vector<ZORSysIndexEntry*>& entries) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  spans.reserve(entries.size());
  for (const ZORSysIndexEntry* entry : entries)
    spans.emplace_back(entry->GetOffset(), entry->GetOffset() + entry->GetCompSize());
  std::ranges::sort(spans);
  const auto overlap = [](const auto& left, const auto& right) {
    return left.second > right.first;
  };
  return std::ranges::adjacent_find(spans, overlap) != spans.end();
}

HRESULT WriteWholeFile(int folder, const std::string& name, std::string_view content) {
  ZORSysFileDescriptor file;
  // Never writable by group or others, whatever the umask or a default access list says.
  constexpr mode_t kFileMode = 0644;
  HRESULT result = file.OpenAt(folder, name, ZORSysFileDescriptor::Mode::kOverwrite, kFileMode);
  if (Succeeded(result)) result = file.Write(content, 0);
  return Succeeded(result) ? file.Close() : result;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

// The folders below the destination, made and opened one name at a time from its descriptor, so
// that a link put in place of one of them is never followed.
class FolderTree {
 public:
  explicit FolderTree(ZORSysDescriptor destination) { opened_[""] = std::move(destination); }

  // The folder `relative` ("a/b"; "" for the destination), made when missing; -1 with errno set
  // on failure.
  int Open(const std::string& relative) {
    if (const auto found = opened_.find(relative); found != opened_.end())
      return found->second.get();
    const std::size_t end = relative.rfind('/');
    const std::string above = end == std::string::npos ? "" : relative.substr(0, end);
    const std::string name = end == std::string::npos ? relative : relative.substr(end + 1);
    const int parent = Open(above);
    if (parent < 0 || name.empty() || name == ".") return parent;
    if (mkdirat(parent, name.c_str(), kFolderMode) != 0 && errno != EEXIST) return -1;
    ZORSysDescriptor folder{openat(parent, name.c_str(), kFolderFlags | O_CLOEXEC)};
    if (!folder) return -1;
    return opened_.emplace(relative, std::move(folder)).first->second.get();
  }

 private:
  // Never writable by group or others, whatever the umask or a default access list says.
  static constexpr mode_t kFolderMode = 0755;
  std::unordered_map<std::string, ZORSysDescriptor> opened_;
};

}  // namespace

HRESULT ZORSysBundleRead(ByteBuffer& buffer, std::uint64_t size, const ZORSysFileDescriptor& file,
                         std::uint64_t offset) {
  return buffer.Resize(size) ? file.Read(buffer.data(), size, offset) : kOutOfMemory;
}

HRESULT ZORSysBundleHandlerImpl::OpenBundle(const std::string& path) {
  path_ = path;
  HRESULT result = file_.Open(path, ZORSysFileDescriptor::Mode::kRead);
  if (Succeeded(result)) result = ReadHeaderAndIndex();
  if (Failed(result)) CloseBundle();
  return result;
}

void ZORSysBundleHandlerImpl::CloseBundle() {
  file_.Close();
  index_.reset();
}

HRESULT ZORSysBundleHandlerImpl::ReadHeaderAndIndex() {
  std::uint64_t file_size = 0;
  ByteBuffer bytes;
  if (Failed(file_.GetSize(&file_size)) ||
      Failed(ZORSysBundleRead(bytes, BundleHeader::kSize, file_, 0)))
    return kFail;
  const std::optional<BundleHeader> header = BundleHeader::Parse(bytes.view(), file_size);
  if (!header) return kFail;
  header_ = *header;

  index_ = std::make_unique<ZORSysBundleIndexTable>();
  HRESULT result =
      ZORSysBundleRead(bytes, file_size - header_.index_offset, file_, header_.index_offset);
  if (Succeeded(result)) result = index_->Load(bytes.view());
  if (Failed(result)) return result;

  const std::vector<ZORSysIndexEntry*> entries = index_->GetEntries();
  const bool sound =
      std::ranges::all_of(entries, [](const auto* entry) { return HasPlausibleSizes(*entry); }) &&
      LieInTheirParts(entries, header_) && !AnyOverlap(entries);
  if (!sound) return kFail;
  // Readers never look at the list files, but a writer that adds to a folder reads its list: a
  // damaged one would be met only once an update has begun.
  ByteBuffer list;
  for (const ZORSysIndexEntry* entry : entries) {
    if (!IsListFileEntry(entry)) continue;
    if (const HRESULT read = GetContentForIndex(list, *entry); Failed(read)) {
      return read == kFail ? kBundleEntryDamaged : read;
    }
  }
  return kOk;
}

HRESULT ZORSysBundleHandlerImpl::GetCopyOfIndexTable(
    std::unique_ptr<ZORSysBundleIndexTable>* table) const {
  *table = std::make_unique<ZORSysBundleIndexTable>(2 * GetNbFilesTot());
  std::string bytes;
  const HRESULT result = index_->GetSerializedBuffer(&bytes);
  return Succeeded(result) ? (*table)->Load(bytes) : result;
}

const ZORSysIndexEntry* ZORSysBundleHandlerImpl::FindResource(const EntryPath& path) const {
  ZORSysIndexEntry* entry = nullptr;
  if (!IsListFile(path.folder, path.name))
    index_->GetIndexEntryForName(&entry, path.name, path.folder);
  return entry;
}

HRESULT ZORSysBundleHandlerImpl::GetContentForIndex(char* buffer,
                                                    const ZORSysIndexEntry& entry) const {
  const std::size_t size = entry.GetRawSize();
  HRESULT result;
  if (entry.GetIsCompressed()) {
    ByteBuffer block;
    result = ZORSysBundleRead(block, entry.GetCompSize(), file_, entry.GetOffset());
    if (Succeeded(result)) result = ZORSysLz4Decompress(block.view(), std::span{buffer, size});
  } else {
    result = file_.Read(buffer, size, entry.GetOffset());
  }
  BundleChecksum checksum;
  if (Succeeded(result)) result = ZORSysComputeCrc({buffer, size}, checksum);
  if (Failed(result)) return result;
  return checksum == entry.GetChecksum() ? kOk : kFail;
}

HRESULT ZORSysBundleHandlerImpl::GetContentForIndex(ByteBuffer& buffer,
                                                    const ZORSysIndexEntry& entry) const {
  if (!buffer.Resize(entry.GetRawSize())) return kOutOfMemory;
  return GetContentForIndex(buffer.data(), entry);
}

HRESULT ZORSysBundleHandlerImpl::ExtractFileAll(const std::string& destination,
                                                ExtractFailure* failure, int opened) const {
  ExtractFailure ignored;
  return Extract(Resources(), destination, opened, failure != nullptr ? *failure : ignored);
}

HRESULT ZORSysBundleHandlerImpl::ExtractFileForRelPath(const std::string& destination,
                                                       std::string_view folder,
                                                       ExtractFailure* failure, int opened) const {
  const std::optional<std::string> wanted = NormalizeEntryFolder(folder);
  if (!wanted) return kFail;
  std::vector<ZORSysIndexEntry*> entries = Resources();
  std::erase_if(entries, [&](const auto* entry) { return entry->GetPath().folder != *wanted; });
  ExtractFailure ignored;
  return entries.empty()
             ? kNotFound
             : Extract(entries, destination, opened, failure != nullptr ? *failure : ignored);
}

std::vector<ZORSysIndexEntry*> ZORSysBundleHandlerImpl::Resources() const {
  std::vector<ZORSysIndexEntry*> entries = index_->GetEntries();
  std::erase_if(entries, IsListFileEntry);
  return entries;
}

HRESULT ZORSysBundleHandlerImpl::Extract(const std::vector<ZORSysIndexEntry*>& entries,
                                         const std::string& destination, int opened,
                                         ExtractFailure& failure) const {
  const auto escaping =
      std::ranges::find_if_not(entries, &EntryPath::StaysInside, &ZORSysIndexEntry::GetPath);
  if (escaping != entries.end()) {
    failure = {(*escaping)->GetPath().Joined()};
    return kFail;
  }

  ZORSysDescriptor top{opened == AT_FDCWD
                           ? open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : fcntl(opened, F_DUPFD_CLOEXEC, 0)};
  if (!top) {
    failure = {destination, errno};
    return kFail;
  }
  FolderTree folders{std::move(top)};
  ByteBuffer content;
  for (const ZORSysIndexEntry* entry : entries) {
    const std::string& relative = entry->GetPath().folder;
    const int folder = folders.Open(relative);
    if (folder < 0) {
      failure = {EntryPath::JoinPath(destination, relative), errno};
      return kFail;
    }
    if (const HRESULT result = GetContentForIndex(content, *entry); Failed(result)) {
      failure = {entry->GetPath().Joined(), result == kOutOfMemory ? ENOMEM : 0};
      return result;
    }
    if (const HRESULT result = WriteWholeFile(folder, entry->GetFileName(), content.view());
        Failed(result)) {
      failure = {EntryPath::JoinPath(destination, entry->GetPath().Joined()), errno};
      return result;
    }
  }
  return kOk;
}
