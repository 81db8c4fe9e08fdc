#include "platform/zip/volume_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/zip/format.h"
#include "setupbase/io/resolution.h"
#include "system/paths/errors.h"

std::shared_ptr<const ZipVolumeIndex> ZipVolumeIndex::Open(const std::string& path) {
  std::shared_ptr<ZipVolumeIndex> index{new ZipVolumeIndex};
  if (!index->Read(path)) return nullptr;
  return index;
}

bool ZipVolumeIndex::Read(const std::string& path) {
  path_ = path;
  // As the reader opens it: a pipe or a device would hold the run.
  file_ = ZORInsIO::OpenToRead(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat status;
  if (!file_ || fstat(file_.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  file_size_ = status.st_size;

  std::string tail(std::min<std::uint64_t>(zip_io::kMaxEndSize, file_size_), '\0');
  const off_t tail_offset = static_cast<off_t>(file_size_ - tail.size());
  if (file_.ReadFullyAt(tail.data(), tail.size(), tail_offset) !=
      static_cast<ssize_t>(tail.size())) {
    return false;
  }
  const std::optional<zip_io::DirectoryPlace> place = zip_io::ParseEnd(tail, file_size_);
  if (!place) return false;
  directory_.resize(place->size);
  if (file_.ReadFullyAt(directory_.data(), directory_.size(), static_cast<off_t>(place->offset)) !=
      static_cast<ssize_t>(directory_.size())) {
    return false;
  }
  const auto records = zip_io::ParseDirectoryRecords(directory_);
  if (!records || records->size() != place->count) return false;

  places_.reserve(records->size());
  for (const zip_io::DirectoryRecord& record : *records) {
    const bool readable =
        (record.flags & zip_io::kUnreadableFlags) == 0 &&
        (record.method == zip_io::kMethodStored || record.method == zip_io::kMethodDeflated) &&
        record.offset < place->offset;
    if (!readable) return false;
    places_.emplace(record.name, Place{.deflated = record.method == zip_io::kMethodDeflated,
                                       .crc = record.crc,
                                       .size = record.size,
                                       .stored_size = record.stored_size,
                                       .offset = record.offset});
  }
  return true;
}

std::optional<std::uint64_t> ZipVolumeIndex::SizeOf(std::string_view name) const {
  const auto found = places_.find(name);
  if (found == places_.end()) return std::nullopt;
  return found->second.size;
}

HRESULT ZipEntryReader::Open(const ZipVolumeIndex& index, std::string_view name) {
  content_.Stop();
  index_ = &index;
  const auto found = index.places_.find(name);
  if (found == index.places_.end()) return kZipNotFound;
  const ZipVolumeIndex::Place& place = found->second;

  std::array<char, zip_io::kLocalHeaderFixedSize> fixed;
  const ssize_t count =
      index.file_.ReadFullyAt(fixed.data(), fixed.size(), static_cast<off_t>(place.offset));
  if (count < 0) return ZORSysCallFailed("read", index.path_, errno);
  const std::string_view header{fixed.data(), fixed.size()};
  if (static_cast<std::size_t>(count) != fixed.size() ||
      zip_io::Classify(header) != zip_io::RecordKind::kLocalHeader) {
    return kZipCorrupt;
  }
  position_ = place.offset + zip_io::MeasureLocalHeader(header);
  if (position_ > index.file_size_ || place.stored_size > index.file_size_ - position_) {
    return kZipCorrupt;
  }
  content_.Start(place.deflated, place.stored_size, place.size, place.crc);
  return kOk;
}

HRESULT ZipEntryReader::Read(std::span<char> buffer, std::size_t* count) {
  const auto source = [this](std::span<char> stored) -> HRESULT {
    const ssize_t read =
        index_->file_.ReadFullyAt(stored.data(), stored.size(), static_cast<off_t>(position_));
    if (read < 0) return ZORSysCallFailed("read", index_->path_, errno);
    position_ += read;
    return static_cast<std::size_t>(read) == stored.size() ? kOk : kZipCorrupt;
  };
  return content_.Read(buffer, count, source);
}
