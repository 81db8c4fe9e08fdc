#include "platform/zip/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/zip/appender.h"
#include "platform/zip/reader.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/staged_file.h"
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

HRESULT CreateParent(const Path& file) {
  try {
    ZORInsIO::CreateDir(file.GetParent().GetPath());
    return kOk;
  } catch (const std::runtime_error&) {
    return kFail;
  }
}

HRESULT WriteFile(zip_io::Reader& reader, const ZipEntry& entry, const std::string& path) {
  // What a rollback gives back belongs to whoever runs it, as the archive keeps no owner.
  ZORInsIO::StagedFile file{path, entry.mode ? ZORInsIO::kPrivateMode : DEFFILEMODE,
                            ZORInsIO::StagedFile::kSharedName,
                            ZORInsIO::StagedFile::Owner::kWriter};
  if (!file) return ZORSysErrorToResult(errno);
  Block block;
  for (std::size_t count = block.size(); count == block.size();) {
    if (const HRESULT result = reader.Read(block, &count); Failed(result)) return result;
    if (!file.Write({block.data(), count})) return ZORSysErrorToResult(errno);
  }
  const bool done =
      (!entry.mode || file.SetMode(*entry.mode)) && file.SetTime(entry.time) && file.Commit();
  return done ? kOk : ZORSysErrorToResult(errno);
}

// A folder that is there stays as it is: it may have been given its mode after the backup.
HRESULT WriteFolder(const ZipEntry& entry, const std::string& path) {
  // Nobody else may enter it before it has its mode.
  const bool made = mkdir(path.c_str(), S_IRWXU) == 0;
  if (!made && errno != EEXIST) return ZORSysErrorToResult(errno);
  const auto folder = ZORInsIO::FileDescriptor::Open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!folder) return ZORSysErrorToResult(errno);
  const timespec times[] = {{entry.time, 0}, {entry.time, 0}};
  const bool done = !made || (fchmod(folder.Get(), entry.mode.value_or(kFolderMode)) == 0 &&
                              futimens(folder.Get(), times) == 0);
  return done ? kOk : ZORSysErrorToResult(errno);
}

HRESULT WriteLink(zip_io::Reader& reader, const ZipEntry& entry, const std::string& path) {
  if (entry.size >= PATH_MAX) return kZipCorrupt;
  std::string text(entry.size + 1, '\0');
  std::size_t count = 0;
  if (const HRESULT result = reader.Read(text, &count); Failed(result)) return result;
  if (count != entry.size) return kZipCorrupt;
  text.resize(count);
  return ZORInsIO::PlaceLink(text, path) ? kOk : ZORSysErrorToResult(errno);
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

// What is given back belongs to the user who gives it back, so a set-id bit of another user's file
// would lend that user's program the other identity. chown(2) drops them for the same reason.
mode_t SavedMode(const struct stat& status) {
  const mode_t mode = status.st_mode & ALLPERMS;
  return status.st_uid == geteuid() ? mode : mode & ~(S_ISUID | S_ISGID);
}

HRESULT AddWhole(VEKSysZipFile& archive, const ZipEntry& entry, std::string_view content) {
  HRESULT result = archive.StartEntry(entry);
  if (Succeeded(result)) result = archive.AddBufferInZip(content);
  return Failed(result) ? result : archive.EndEntry();
}

HRESULT AppendContent(const ZORInsIO::FileDescriptor& source, zip_io::Appender& appender) {
  Block block;
  while (const ssize_t count = source.ReadSome(block.data(), block.size())) {
    if (count < 0) return ZORSysErrorToResult(errno);
    const HRESULT result = appender.Append({block.data(), static_cast<std::size_t>(count)});
    if (Failed(result)) return result;
  }
  return appender.EndEntry();
}

}  // namespace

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

HRESULT VEKSysZipFile::ExtractFile(const std::string& folder, const std::string& name) {
  const std::optional<Path> file = ZORInsIO::JoinInside(Path{folder}, name);
  if (!file) return kAccessDenied;
  if (const HRESULT result = OpenFileInZip(name); Failed(result)) return result;
  if (const HRESULT result = CreateParent(*file); Failed(result)) return result;
  return WriteCurrentEntry(*reader_, file->GetPath());
}

HRESULT VEKSysZipFile::AddFile(const std::string& file, const std::string& base_folder) {
  if (!appender_) return kZipNotOpen;
  std::optional<std::string> name = ZORInsIO::NameInside(Path{base_folder}, Path{file});
  if (!name) return kInvalidArgument;
  struct stat status;
  if (lstat(file.c_str(), &status) != 0) return ZORSysErrorToResult(errno);
  if (S_ISDIR(status.st_mode)) *name += '/';
  if (appender_->Has(*name)) return kAlreadyExists;

  const auto describe = [&](ZipEntryKind kind, std::uint64_t size) {
    return ZipEntry{.name = std::move(*name),
                    .size = size,
                    .mode = SavedMode(status),
                    .time = status.st_mtime,
                    .kind = kind};
  };
  if (S_ISDIR(status.st_mode)) return AddWhole(*this, describe(ZipEntryKind::kFolder, 0), {});
  if (S_ISLNK(status.st_mode)) {
    std::array<char, PATH_MAX> text;
    const ssize_t length = readlink(file.c_str(), text.data(), text.size());
    if (length < 0) return ZORSysErrorToResult(errno);
    if (static_cast<std::size_t>(length) == text.size()) return ZORSysErrorToResult(ENAMETOOLONG);
    const ZipEntry entry = describe(ZipEntryKind::kLink, length);
    return AddWhole(*this, entry, {text.data(), entry.size});
  }

  // A pipe, a device or a socket is never read. Opening a pipe would wait for a writer, and
  // without the flags one that took the file's place since would be opened after all.
  if (!S_ISREG(status.st_mode)) return kInvalidArgument;
  const auto source = ZORInsIO::FileDescriptor::Open(file, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (!source || fstat(source.Get(), &status) != 0) return ZORSysErrorToResult(errno);
  if (!S_ISREG(status.st_mode)) return kInvalidArgument;
  const ZipEntry entry = describe(ZipEntryKind::kFile, status.st_size);
  const HRESULT result = StartEntry(entry);
  return Failed(result) ? result : AppendContent(source, *appender_);
}

HRESULT VEKSysZipFile::StartEntry(const ZipEntry& entry) {
  return appender_ ? appender_->StartEntry(entry) : kZipNotOpen;
}

HRESULT VEKSysZipFile::AddBufferInZip(std::string_view data) {
  return appender_ ? appender_->Append(data) : kZipNotOpen;
}

HRESULT VEKSysZipFile::EndEntry() { return appender_ ? appender_->EndEntry() : kZipNotOpen; }
