#include "platform/zip/reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/zip/format.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/resolution.h"
#include "system/paths/errors.h"

namespace zip_io {
namespace {

HRESULT ToResult(int libzip_error, int system_error, const std::string& path) {
  switch (libzip_error) {
    case ZIP_ER_NOENT:
      return kZipNotFound;
    case ZIP_ER_MEMORY:
      return kZipOutOfMemory;
    case ZIP_ER_OPEN:
      return ZORSysCallFailed("open", path, system_error);
    case ZIP_ER_READ:
      return ZORSysCallFailed("read", path, system_error);
    default:
      return kZipCorrupt;
  }
}

HRESULT ToResult(const zip_error_t* error, const std::string& path) {
  return ToResult(zip_error_code_zip(error), zip_error_code_system(error), path);
}

}  // namespace

HRESULT Reader::Open(const std::string& path) {
  path_ = path;
  // Opened without waiting and read only if it is a regular file: a pipe or a device there would
  // hold the run. Running as root, a link at the name is followed only by the file layer's rule.
  ZORInsIO::FileDescriptor file = ZORInsIO::OpenToRead(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file) return ToResult(errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN, errno, path_);
  struct stat status;
  if (fstat(file.Get(), &status) != 0) return ZORSysCallFailed("fstat", path_, errno);
  if (!S_ISREG(status.st_mode)) return ZORSysCallFailed("open", path_, EINVAL);
  int error = 0;
  archive_.reset(zip_fdopen(file.Get(), ZIP_RDONLY, &error));
  if (!archive_) return ToResult(error, errno, path_);
  file.Release();  // The archive owns it now.

  const zip_uint64_t count = zip_get_num_entries(archive_.get(), 0);
  index_.reserve(count);
  for (zip_uint64_t index = 0; index < count; ++index) {
    const char* name = zip_get_name(archive_.get(), index, ZIP_FL_ENC_RAW);
    if (name == nullptr) return ToResult(zip_get_error(archive_.get()), path_);
    index_.emplace(name, index);
  }
  return kOk;
}

std::vector<ZipEntry> Reader::List() const {
  std::vector<ZipEntry> entries(zip_get_num_entries(archive_.get(), 0));
  for (std::size_t index = 0; index < entries.size(); ++index) entries[index] = Describe(index);
  return entries;
}

ZipEntry Reader::Describe(zip_uint64_t index) const {
  zip_stat_t status;
  zip_stat_index(archive_.get(), index, ZIP_FL_ENC_RAW, &status);
  ZipEntry entry{.name = status.name, .size = status.size, .mode = {}, .time = status.mtime};

  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  zip_file_get_external_attributes(archive_.get(), index, 0, &system, &attributes);
  DecodeMode(system == ZIP_OPSYS_UNIX ? attributes >> kModeShift : 0, entry);

  zip_uint16_t length = 0;
  const zip_uint8_t* field = zip_file_extra_field_get_by_id(archive_.get(), index, kTimeFieldId, 0,
                                                            &length, ZIP_FL_CENTRAL);
  if (field != nullptr) {
    entry.time =
        ParseTimeField({reinterpret_cast<const char*>(field), length}).value_or(entry.time);
  }
  field = zip_file_extra_field_get_by_id(archive_.get(), index, kOwnerFieldId, 0, &length,
                                         ZIP_FL_CENTRAL);
  if (field != nullptr) {
    entry.owner = ParseOwnerField({reinterpret_cast<const char*>(field), length});
  }
  return entry;
}

HRESULT Reader::OpenEntry(std::string_view name) {
  stored_bytes_.reset();
  content_.Stop();
  const auto found = index_.find(name);
  if (found == index_.end()) return kZipNotFound;
  zip_stat_index(archive_.get(), found->second, ZIP_FL_ENC_RAW, &current_);
  if (current_.comp_method != ZIP_CM_STORE && current_.comp_method != ZIP_CM_DEFLATE) {
    return kNotImplemented;
  }
  stored_bytes_.reset(zip_fopen_index(archive_.get(), found->second, ZIP_FL_COMPRESSED));
  if (!stored_bytes_) return ToResult(zip_get_error(archive_.get()), path_);

  content_.Start(current_.comp_method == ZIP_CM_DEFLATE, current_.comp_size, current_.size,
                 current_.crc);
  return kOk;
}

HRESULT Reader::Read(std::span<char> buffer, std::size_t* count) {
  if (!stored_bytes_) content_.Stop();
  const auto source = [this](std::span<char> stored) -> HRESULT {
    const zip_int64_t read = zip_fread(stored_bytes_.get(), stored.data(), stored.size());
    if (read < 0) return ToResult(zip_file_get_error(stored_bytes_.get()), path_);
    return static_cast<std::size_t>(read) == stored.size() ? kOk : kZipCorrupt;
  };
  const HRESULT result = content_.Read(buffer, count, source);
  if (Failed(result)) stored_bytes_.reset();
  return result;
}

}  // namespace zip_io
