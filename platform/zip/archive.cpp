#include "platform/zip/archive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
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

HRESULT WriteCurrentEntry(zip_io::Reader& reader, const std::string& path) {
  const ZipEntry entry = reader.DescribeCurrent();
  ZORInsIO::StagedFile file{path, entry.mode ? ZORInsIO::kPrivateMode : DEFFILEMODE};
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
  const std::optional<std::string> name = ZORInsIO::NameInside(Path{base_folder}, Path{file});
  if (!name) return kInvalidArgument;

  // Opening a pipe would otherwise wait for a writer.
  const auto source = ZORInsIO::FileDescriptor::Open(file, O_RDONLY | O_NONBLOCK);
  struct stat status;
  if (!source || fstat(source.Get(), &status) != 0) return ZORSysErrorToResult(errno);
  if (!S_ISREG(status.st_mode)) return kInvalidArgument;

  const HRESULT result = StartEntry({.name = *name,
                                     .size = static_cast<std::uint64_t>(status.st_size),
                                     .mode = status.st_mode & ALLPERMS,
                                     .time = status.st_mtime});
  return Failed(result) ? result : AppendContent(source, *appender_);
}

HRESULT VEKSysZipFile::StartEntry(const ZipEntry& entry) {
  return appender_ ? appender_->StartEntry(entry) : kZipNotOpen;
}

HRESULT VEKSysZipFile::AddBufferInZip(std::string_view data) {
  return appender_ ? appender_->Append(data) : kZipNotOpen;
}

HRESULT VEKSysZipFile::EndEntry() { return appender_ ? appender_->EndEntry() : kZipNotOpen; }
