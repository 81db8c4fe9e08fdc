#include "platform/zip/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/zip/appender.h"
#include "platform/zip/reader.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/staged_file.h"
#include "setupbase/io/trust.h"
#include "system/paths/errors.h"

namespace {

using ZORInsIO::Path;
using Block = std::array<char, 128 * 1024>;

// For a folder that another writer saved without a mode.
constexpr mode_t kFolderMode = 0755;

template <typename Side, typename... Arguments>
HRESULT OpenSide(std::unique_ptr<Side>& side, const Arguments&... arguments) {
  auto opened = std::make_unique<Side>();
  const HRESULT result = opened->Open(arguments...);
  if (Succeeded(result)) side = std::move(opened);
  return result;
}

// What is given back belongs to whoever owned it when it was saved where root gives it back, else,
// as for an older archive that keeps no owner, to whoever gives it back.
HRESULT WriteFile(zip_io::Reader& reader, const ZipEntry& entry, const std::string& path) {
  ZORInsIO::StagedFile file{path, entry.mode ? ZORInsIO::kPrivateMode : DEFFILEMODE,
                            ZORInsIO::StagedFile::kSharedName,
                            ZORInsIO::StagedFile::Owner::kWriter};
  if (!file) return ZORSysCallFailed("open", path, errno);
  Block block;
  for (std::size_t count = block.size(); count == block.size();) {
    if (const HRESULT result = reader.Read(block, &count); Failed(result)) return result;
    if (!file.Write({block.data(), count})) return ZORSysCallFailed("write", path, errno);
  }
  if (entry.owner && !file.GiveTo(*entry.owner)) return ZORSysCallFailed("fchown", path, errno);
  if (entry.mode && !file.SetMode(*entry.mode)) return ZORSysCallFailed("fchmod", path, errno);
  if (!file.SetTime(entry.time)) return ZORSysCallFailed("futimens", path, errno);
  return file.Commit() ? kOk : ZORSysCallFailed(file.FailedCall(), path, errno);
}

bool GiveFolderBack(const ZipEntry& entry, const ZORInsIO::FileDescriptor& folder) {
  return !entry.owner || !ZORInsIO::GivesFilesAway() ||
         fchown(folder.Get(), entry.owner->user, entry.owner->group) == 0;
}

// A link in the folder's place is not followed; one that the rule of the walk refuses is said so.
HRESULT FailedFolderOpen(const ZORInsIO::Resolved& at, const std::string& path) {
  const int error = errno;
  if (error == ENOTDIR || error == ELOOP) {
    try {
      std::ignore = ZORInsIO::OpenEntry(at, O_PATH);
    } catch (const std::runtime_error& refusal) {
      return ZORSysCallRefused("open", path, refusal.what());
    }
  }
  return ZORSysCallFailed("open", path, error);
}

// Whether a folder that is there has the mode that WriteFolder makes it with, and no other: a run
// that was killed before it gave the folder its own left it so.
bool IsHalfMade(const ZORInsIO::FileDescriptor& folder) {
  struct stat status;
  return fstat(folder.Get(), &status) == 0 && (status.st_mode & ALLPERMS) == S_IRWXU;
}

// A folder that is there stays as it is, as it may have been given its mode after the backup,
// unless a killed run made it and could not give it its saved owner and mode.
HRESULT WriteFolder(const ZipEntry& entry, const std::string& path) {
  const ZORInsIO::Resolved at = ZORInsIO::ResolveParent(path);
  if (at.Error() != 0) {
    return ZORSysCallFailed("open", Path{path}.GetParent().GetPath(), at.Error());
  }
  // Nobody else may enter it before it has its mode.
  const bool made = mkdirat(at.Folder(), at.Name(), S_IRWXU) == 0;
  if (!made && errno != EEXIST) return ZORSysCallFailed("mkdir", path, errno);
  const ZORInsIO::FileDescriptor folder{
      openat(at.Folder(), at.Name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (!folder) return FailedFolderOpen(at, path);
  if (!made && !IsHalfMade(folder)) return kOk;
  // One that it made and could not give its owner or mode goes again, so that nobody else enters
  // it before a next run makes it whole.
  const auto fail = [&](const char* call) {
    const HRESULT failure = ZORSysCallFailed(call, path, errno);
    if (made) unlinkat(at.Folder(), at.Name(), AT_REMOVEDIR);
    return failure;
  };
  if (!GiveFolderBack(entry, folder)) return fail("fchown");
  if (fchmod(folder.Get(), entry.mode.value_or(kFolderMode)) != 0) return fail("fchmod");
  const timespec times[] = {{entry.time, 0}, {entry.time, 0}};
  return futimens(folder.Get(), times) == 0 ? kOk : fail("futimens");
}

HRESULT WriteLink(zip_io::Reader& reader, const ZipEntry& entry, const std::string& path) {
  if (entry.size >= PATH_MAX) return kZipCorrupt;
  std::string text(entry.size + 1, '\0');
  std::size_t count = 0;
  if (const HRESULT result = reader.Read(text, &count); Failed(result)) return result;
  if (count != entry.size) return kZipCorrupt;
  text.resize(count);
  return ZORInsIO::PlaceLink(text, path, ZORInsIO::StagedFile::kSharedName, entry.owner)
             ? kOk
             : ZORSysCallFailed("symlink", path, errno);
}

HRESULT WriteCurrentEntry(zip_io::Reader& reader, const std::string& path) {
  const ZipEntry entry = reader.DescribeCurrent();
  switch (entry.kind) {
    case ZipEntryKind::kFile:
      return WriteFile(reader, entry, path);
    case ZipEntryKind::kFolder:
      return WriteFolder(entry, path);
    case ZipEntryKind::kLink:
      return WriteLink(reader, entry, path);
  }
  return kNotImplemented;
}

// Another user's file may be given back by a user who cannot give it to them, and would then lend
// its program that user's identity. chown(2) drops the bits for the same reason. A folder's bits
// lend none: its set-group bit gives new files its group, which a service's folder relies on.
mode_t SavedMode(const struct stat& status) {
  const mode_t mode = status.st_mode & ALLPERMS;
  if (status.st_uid == ZORInsIO::RunningUser() || S_ISDIR(status.st_mode)) return mode;
  return mode & ~(S_ISUID | S_ISGID);
}

ZipEntry Describe(std::string name, const struct stat& status) {
  const ZipEntryKind kind = S_ISDIR(status.st_mode)   ? ZipEntryKind::kFolder
                            : S_ISLNK(status.st_mode) ? ZipEntryKind::kLink
                                                      : ZipEntryKind::kFile;
  return {.name = std::move(name),
          .size = kind == ZipEntryKind::kFile ? static_cast<std::uint64_t>(status.st_size) : 0,
          .mode = SavedMode(status),
          .time = status.st_mtime,
          .kind = kind,
          .owner = ZORInsIO::FileOwner{status.st_uid, status.st_gid}};
}

// `status` is what lstat(2) found at `file`. A pipe, a device or a socket is never read. Opening
// a pipe would wait for a writer, and without the flags one that took the file's place since would
// be opened after all.
HRESULT OpenRegular(const std::string& file, ZORInsIO::FileDescriptor& source,
                    struct stat& status) {
  if (!S_ISREG(status.st_mode)) return kInvalidArgument;
  // For root through folders that nobody else could have swapped for a link: what is saved may be
  // given back, and root's files elsewhere are not the installation's to keep.
  try {
    source =
        ZORInsIO::FileDescriptor::OpenFollowingOwnLink(file, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  } catch (const std::runtime_error& refusal) {
    return ZORSysCallRefused("open", file, refusal.what());
  }
  if (!source) return ZORSysCallFailed("open", file, errno);
  if (fstat(source.Get(), &status) != 0) return ZORSysCallFailed("fstat", file, errno);
  return S_ISREG(status.st_mode) ? kOk : kInvalidArgument;
}

HRESULT AddWhole(VEKSysZipFile& archive, const ZipEntry& entry, std::string_view content) {
  HRESULT result = archive.StartEntry(entry);
  if (Succeeded(result)) result = archive.AddBufferInZip(content);
  return Failed(result) ? result : archive.EndEntry();
}

HRESULT AppendContent(const ZORInsIO::FileDescriptor& source, const std::string& file,
                      zip_io::Appender& appender) {
  Block block;
  while (const ssize_t count = source.ReadSome(block.data(), block.size())) {
    if (count < 0) return ZORSysCallFailed("read", file, errno);
    const HRESULT result = appender.Append({block.data(), static_cast<std::size_t>(count)});
    if (Failed(result)) return result;
  }
  return appender.EndEntry();
}

}  // namespace

ZipAllowance::Loan::Loan(Loan&& other) noexcept
    : allowance_{std::exchange(other.allowance_, nullptr)}, amount_{other.amount_} {}

ZipAllowance::Loan& ZipAllowance::Loan::operator=(Loan&& other) noexcept {
  if (this != &other) {
    GiveBack();
    allowance_ = std::exchange(other.allowance_, nullptr);
    amount_ = other.amount_;
  }
  return *this;
}

ZipAllowance::Loan::~Loan() { GiveBack(); }

void ZipAllowance::Loan::GiveBack() {
  if (allowance_ != nullptr) allowance_->left_.fetch_add(amount_, std::memory_order_relaxed);
  allowance_ = nullptr;
}

ZipAllowance::Loan ZipAllowance::Borrow(std::uint64_t amount) {
  std::uint64_t left = left_.load(std::memory_order_relaxed);
  do {
    if (left < amount) return {};
  } while (!left_.compare_exchange_weak(left, left - amount, std::memory_order_relaxed));
  return {*this, amount};
}

VEKSysZipFile::VEKSysZipFile() = default;

VEKSysZipFile::~VEKSysZipFile() { Close(); }

HRESULT VEKSysZipFile::OpenZip(const std::string& path, ZipMode mode) {
  if (const HRESULT result = Close(); Failed(result)) return result;
  if (mode == ZipMode::kCreate || mode == ZipMode::kAdd) {
    return OpenSide(appender_, path, mode == ZipMode::kCreate);
  }
  if (mode == ZipMode::kReadBackup) {
    if (const HRESULT result = zip_io::Appender::Complete(path); Failed(result)) return result;
  }
  return OpenSide(reader_, path);
}

HRESULT VEKSysZipFile::Close() {
  reader_.reset();
  return appender_ ? std::exchange(appender_, nullptr)->Close() : kOk;
}

bool VEKSysZipFile::HasEntry(const std::string& name) const {
  return (reader_ && reader_->Has(name)) || (appender_ && appender_->Has(name));
}

HRESULT VEKSysZipFile::BrowseZip(std::vector<ZipEntry>* entries) const {
  if (!reader_) return kZipNotOpen;
  *entries = reader_->List();
  return kOk;
}

HRESULT VEKSysZipFile::OpenFileInZip(const std::string& name) {
  return reader_ ? reader_->OpenEntry(name) : kZipNotOpen;
}

HRESULT VEKSysZipFile::ReadBufferInZip(char* buffer, std::size_t size, std::size_t* count) {
  *count = 0;
  return reader_ ? reader_->Read({buffer, size}, count) : kZipNotOpen;
}

bool VEKSysZipFile::PassesThroughPlacedLink(const std::string& folder,
                                            const std::string& file) const {
  if (placed_links_.empty()) return false;
  for (Path above = Path{file}.GetParent(); above.GetPath().size() > folder.size();
       above = above.GetParent()) {
    if (placed_links_.contains(above.GetPath())) return true;
  }
  return false;
}

HRESULT VEKSysZipFile::ExtractFile(const std::string& folder, const std::string& name) {
  const std::optional<Path> file = ZORInsIO::JoinInside(Path{folder}, name);
  if (!file || PassesThroughPlacedLink(Path{folder}.GetPath(), file->GetPath())) {
    return kAccessDenied;
  }
  if (const HRESULT result = MakeFoldersOnTheWay(folder, name); Failed(result)) return result;
  if (const HRESULT result = OpenFileInZip(name); Failed(result)) return result;
  const HRESULT result = WriteCurrentEntry(*reader_, file->GetPath());
  if (Succeeded(result) && reader_->DescribeCurrent().kind == ZipEntryKind::kLink) {
    placed_links_.insert(file->GetPath());
  }
  return result;
}

// Each folder of the way is looked at once, from the top, so that one made from its entry holds the
// next. The one that cannot be made throws with its name and the system's reason.
HRESULT VEKSysZipFile::MakeFoldersOnTheWay(const std::string& folder, const std::string& name) {
  if (!reader_) return kZipNotOpen;
  std::vector<std::pair<std::string, Path>> way;  // Each folder's entry name, and its path.
  bool plain = true;  // No "." or ".." on the way, which would make the way other than its text.
  for (std::size_t start = 0, end = name.find(Path::SepC);
       end != std::string::npos && end + 1 < name.size();
       start = end + 1, end = name.find(Path::SepC, start)) {
    const std::string_view part = std::string_view{name}.substr(start, end - start);
    plain = plain && part != "." && part != "..";
    std::string entry = name.substr(0, end + 1);
    std::optional<Path> path = ZORInsIO::JoinInside(Path{folder}, entry);
    if (!path || PassesThroughPlacedLink(Path{folder}.GetPath(), path->GetPath())) {
      return kAccessDenied;
    }
    way.emplace_back(std::move(entry), std::move(*path));
  }
  // The lookup of the last folder passed every one above it: where it is there, so are they, and
  // the way costs one look.
  if (plain && !way.empty() && ZORInsIO::GetTypeIfPresent(way.back().second.GetPath())) return kOk;
  if (!ZORInsIO::GetTypeIfPresent(folder)) ZORInsIO::CreateDir(folder);
  for (const auto& [entry, path] : way) {
    if (ZORInsIO::GetTypeIfPresent(path.GetPath())) continue;
    if (!reader_->Has(entry)) {
      ZORInsIO::CreateDir(path.GetPath());
      continue;
    }
    if (const HRESULT result = OpenFileInZip(entry); Failed(result)) return result;
    if (const HRESULT result = WriteCurrentEntry(*reader_, path.GetPath()); Failed(result)) {
      return result;
    }
  }
  return kOk;
}

HRESULT VEKSysZipFile::AddFile(const std::string& file, const std::string& base_folder) {
  return AddPrepared(Prepare(file, base_folder));
}

ZipPreparedFile VEKSysZipFile::Prepare(const std::string& file, const std::string& base_folder,
                                       ZipRoom* room) {
  ZipPreparedFile prepared;
  prepared.path = file;
  const auto fail = [&prepared](HRESULT status) {
    prepared.status = status;
    prepared.failure = ZORSysFailureBehind(status);
    return std::move(prepared);
  };
  std::optional<std::string> name = ZORInsIO::NameInside(Path{base_folder}, Path{file});
  if (!name) return fail(kInvalidArgument);
  struct stat status;
  if (lstat(file.c_str(), &status) != 0) return fail(ZORSysCallFailed("lstat", file, errno));
  if (S_ISDIR(status.st_mode)) *name += '/';
  prepared.entry = Describe(std::move(*name), status);
  if (S_ISLNK(status.st_mode)) {
    std::array<char, PATH_MAX> text;
    const ssize_t length = readlink(file.c_str(), text.data(), text.size());
    if (length < 0) return fail(ZORSysCallFailed("readlink", file, errno));
    if (static_cast<std::size_t>(length) == text.size()) {
      return fail(ZORSysCallFailed("readlink", file, ENAMETOOLONG));
    }
    prepared.link.assign(text.data(), length);
    prepared.entry.size = length;
    return prepared;
  }
  if (S_ISDIR(status.st_mode)) return prepared;
  ZORInsIO::FileDescriptor source;
  if (const HRESULT opened = OpenRegular(file, source, status); Failed(opened)) return fail(opened);
  prepared.entry = Describe(std::move(prepared.entry.name), status);
  const std::uint64_t size = prepared.entry.size;
  if (room == nullptr) return prepared;
  zip_io::Deflated deflated;
  if (!(prepared.loan = room->memory.Borrow(zip_io::RoomToDeflate(size)))) {
    if (!(prepared.loan = room->files.Borrow(1))) return prepared;
    deflated.file =
        ZORInsIO::FileDescriptor::Open(room->folder, O_TMPFILE | O_RDWR, ZORInsIO::kPrivateMode);
    if (!deflated.file) {
      prepared.loan = {};
      return prepared;
    }
  }
  if (!zip_io::DeflateWhole(source, size, room->in_pieces, deflated)) {
    // Reading the file, or holding it deflated.
    return fail(ZORSysCallFailed("deflate", file, errno));
  }
  // A file that grew or shrank while it was read would not be what the entry says, as when it is
  // added in blocks.
  if (deflated.read != size) return fail(kZipCorrupt);
  prepared.deflated = std::move(deflated);
  return prepared;
}

HRESULT VEKSysZipFile::AddPrepared(const ZipPreparedFile& prepared) {
  if (!appender_) return kZipNotOpen;
  if (Failed(prepared.status)) {
    return prepared.failure ? ZORSysNoteFailure(*prepared.failure) : prepared.status;
  }
  const ZipEntry& entry = prepared.entry;
  if (appender_->Has(entry.name)) return kAlreadyExists;
  if (prepared.deflated) return appender_->AddDeflated(entry, *prepared.deflated);
  if (entry.kind != ZipEntryKind::kFile) return AddWhole(*this, entry, prepared.link);
  // Read again: there was no room to hold it deflated.
  ZORInsIO::FileDescriptor source;
  struct stat status;
  if (lstat(prepared.path.c_str(), &status) != 0) {
    return ZORSysCallFailed("lstat", prepared.path, errno);
  }
  if (const HRESULT opened = OpenRegular(prepared.path, source, status); Failed(opened)) {
    return opened;
  }
  const HRESULT result = StartEntry(Describe(entry.name, status));
  return Failed(result) ? result : AppendContent(source, prepared.path, *appender_);
}

HRESULT VEKSysZipFile::StartEntry(const ZipEntry& entry) {
  return appender_ ? appender_->StartEntry(entry) : kZipNotOpen;
}

HRESULT VEKSysZipFile::AddBufferInZip(std::string_view data) {
  return appender_ ? appender_->Append(data) : kZipNotOpen;
}

HRESULT VEKSysZipFile::EndEntry() { return appender_ ? appender_->EndEntry() : kZipNotOpen; }
