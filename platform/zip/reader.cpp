#include "platform/zip/reader.h"

#include <algorithm>
#include <cerrno>

#include "platform/zip/format.h"
#include "system/paths/errors.h"

namespace zip_io {
namespace {

HRESULT ToResult(int libzip_error, int system_error) {
  switch (libzip_error) {
    case ZIP_ER_NOENT:
      return kZipNotFound;
    case ZIP_ER_MEMORY:
      return kZipOutOfMemory;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
      return ZORSysErrorToResult(system_error);
    default:
      return kZipCorrupt;
  }
}

HRESULT ToResult(const zip_error_t* error) {
  return ToResult(zip_error_code_zip(error), zip_error_code_system(error));
}

}  // namespace

HRESULT Reader::Open(const std::string& path) {
  int error = 0;
  archive_.reset(zip_open(path.c_str(), ZIP_RDONLY, &error));
  if (!archive_) return ToResult(error, errno);

  const zip_uint64_t count = zip_get_num_entries(archive_.get(), 0);
  index_.reserve(count);
  for (zip_uint64_t index = 0; index < count; ++index) {
    const char* name = zip_get_name(archive_.get(), index, ZIP_FL_ENC_RAW);
    if (name == nullptr) return ToResult(zip_get_error(archive_.get()));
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
  return entry;
}

HRESULT Reader::OpenEntry(std::string_view name) {
  stored_bytes_.reset();
  const auto found = index_.find(name);
  if (found == index_.end()) return kZipNotFound;
  zip_stat_index(archive_.get(), found->second, ZIP_FL_ENC_RAW, &current_);
  if (current_.comp_method != ZIP_CM_STORE && current_.comp_method != ZIP_CM_DEFLATE) {
    return kNotImplemented;
  }
  stored_bytes_.reset(zip_fopen_index(archive_.get(), found->second, ZIP_FL_COMPRESSED));
  if (!stored_bytes_) return ToResult(zip_get_error(archive_.get()));

  stored_left_ = current_.comp_size;
  content_left_ = current_.size;
  crc_ = 0;
  isal_inflate_init(&inflater_);
  return kOk;
}

HRESULT Reader::Read(std::span<char> buffer, std::size_t* count) {
  if (!stored_bytes_) return kZipNotOpen;
  buffer = buffer.first(std::min<std::uint64_t>({buffer.size(), content_left_, UINT32_MAX}));
  HRESULT result = current_.comp_method == ZIP_CM_STORE ? ReadStored(buffer) : Inflate(buffer);
  if (Succeeded(result)) {
    crc_ = UpdateCrc(crc_, {buffer.data(), buffer.size()});
    content_left_ -= buffer.size();
    if (content_left_ == 0 && crc_ != current_.crc) result = kZipCorrupt;
  }
  if (Failed(result)) stored_bytes_.reset();
  *count = Failed(result) ? 0 : buffer.size();
  return result;
}

HRESULT Reader::ReadStored(std::span<char> buffer) {
  if (buffer.size() > stored_left_) return kZipCorrupt;
  const zip_int64_t count = zip_fread(stored_bytes_.get(), buffer.data(), buffer.size());
  if (count < 0) return ToResult(zip_file_get_error(stored_bytes_.get()));
  stored_left_ -= count;
  return static_cast<std::size_t>(count) == buffer.size() ? kOk : kZipCorrupt;
}

HRESULT Reader::Inflate(std::span<char> buffer) {
  inflater_.next_out = reinterpret_cast<std::uint8_t*>(buffer.data());
  inflater_.avail_out = buffer.size();
  while (inflater_.avail_out != 0) {
    if (inflater_.avail_in == 0 && stored_left_ != 0) {
      const std::size_t size = std::min<std::uint64_t>(input_.size(), stored_left_);
      if (const HRESULT result = ReadStored({input_.data(), size}); Failed(result)) return result;
      inflater_.next_in = reinterpret_cast<std::uint8_t*>(input_.data());
      inflater_.avail_in = size;
    }
    const std::uint64_t room_before = std::uint64_t{inflater_.avail_in} + inflater_.avail_out;
    if (isal_inflate(&inflater_) != ISAL_DECOMP_OK) return kZipCorrupt;
    // Standing still means that the stream has ended, or broken off, before the entry's end.
    if (std::uint64_t{inflater_.avail_in} + inflater_.avail_out == room_before) return kZipCorrupt;
  }
  return kOk;
}

}  // namespace zip_io
