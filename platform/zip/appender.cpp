#include "platform/zip/appender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "system/paths/errors.h"

namespace zip_io {
namespace {

using ZORInsIO::FileDescriptor;

// A backup holds up the upgrade, so speed counts for more than size.
constexpr int kDeflateLevel = 1;

HRESULT LastError() { return errno == ENOENT ? kZipNotFound : ZORSysErrorToResult(errno); }

bool Seek(const FileDescriptor& file, std::uint64_t offset) {
  return lseek(file.Get(), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool WriteAt(const FileDescriptor& file, std::uint64_t offset, std::string_view data) {
  return Seek(file, offset) && file.WriteAll(data);
}

// Gives fewer than `size` bytes at the end of the file.
std::optional<std::string> ReadAt(const FileDescriptor& file, std::uint64_t offset,
                                  std::size_t size) {
  std::string bytes(size, '\0');
  const ssize_t count = Seek(file, offset) ? file.ReadFully(bytes.data(), size) : -1;
  if (count < 0) return std::nullopt;
  bytes.resize(count);
  return bytes;
}

struct Outline {
  std::uint64_t file_size = 0;
  std::optional<DirectoryPlace> directory;
};

std::optional<Outline> Survey(const FileDescriptor& file) {
  struct stat status;
  if (!file || fstat(file.Get(), &status) != 0) return std::nullopt;
  const std::uint64_t size = status.st_size;
  const auto tail = ReadAt(file, size - std::min<std::uint64_t>(size, kMaxEndSize), kMaxEndSize);
  if (!tail) return std::nullopt;
  return Outline{size, ParseEnd(*tail, size)};
}

}  // namespace

HRESULT Appender::Complete(const std::string& path) {
  const std::optional<Outline> outline = Survey(FileDescriptor::Open(path, O_RDONLY));
  if (!outline) return LastError();
  if (outline->directory) return kOk;
  const auto appender = std::make_unique<Appender>();
  const HRESULT result = appender->Open(path, /*create=*/false);
  return Failed(result) ? result : appender->Close();
}

HRESULT Appender::Open(const std::string& path, bool create) {
  const int flags = create ? O_RDWR | O_CREAT | O_EXCL : O_RDWR;
  file_ = FileDescriptor::Open(path, flags, ZORInsIO::kPrivateMode);
  const std::optional<Outline> outline = Survey(file_);
  if (!outline) return LastError();
  has_tail_ = outline->file_size != 0;
  return outline->directory ? LoadDirectory(*outline->directory)
                            : RecoverEntries(outline->file_size);
}

HRESULT Appender::LoadDirectory(const DirectoryPlace& place) {
  std::optional<std::string> directory = ReadAt(file_, place.offset, place.size);
  if (!directory) return LastError();
  directory_ = std::move(*directory);
  const auto names = ParseDirectory(directory_);
  if (!names) return kZipCorrupt;
  for (const std::string_view name : *names) names_.emplace(name);
  entry_count_ = names->size();
  end_ = place.offset;
  complete_ = true;
  return kOk;
}

HRESULT Appender::RecoverEntries(std::uint64_t file_size) {
  for (;;) {
    const auto fixed_part = ReadAt(file_, end_, kLocalHeaderFixedSize);
    if (!fixed_part) return LastError();
    const RecordKind kind = Classify(*fixed_part);
    if (kind != RecordKind::kLocalHeader) return kind == RecordKind::kDirectory ? kOk : kZipCorrupt;

    const std::uint64_t left = file_size - end_;
    const std::size_t header_size = MeasureLocalHeader(*fixed_part);
    if (header_size > left) return kOk;
    const auto bytes = ReadAt(file_, end_, header_size);
    if (!bytes) return LastError();
    const std::optional<LocalHeader> header = ParseLocalHeader(*bytes);
    if (!header) return kZipCorrupt;
    if (header->unfinished || header->stored_size > left - header_size) return kOk;
    Register(*header, header_size);
  }
}

void Appender::Register(const LocalHeader& header, std::size_t header_size) {
  directory_ += EncodeDirectoryRecord(header, end_);
  ++entry_count_;
  names_.insert(header.entry.name);
  end_ += header_size + header.stored_size;
}

HRESULT Appender::Close() {
  DropEntry(kOk);
  if (complete_) return kOk;
  const std::string end =
      EncodeEnd({.offset = end_, .size = directory_.size(), .count = entry_count_});
  const bool written = CutTail() && WriteAt(file_, end_, directory_) && file_.WriteAll(end) &&
                       file_.Sync() && file_.Close();
  return written ? kOk : LastError();
}

bool Appender::CutTail() {
  complete_ = false;
  if (has_tail_ && ftruncate(file_.Get(), static_cast<off_t>(end_)) != 0) return false;
  has_tail_ = false;
  return true;
}

HRESULT Appender::DropEntry(HRESULT reason) {
  if (entry_) has_tail_ = true;
  entry_.reset();
  return reason;
}

HRESULT Appender::StartEntry(const ZipEntry& entry) {
  DropEntry(kOk);
  if (entry.name.empty() || entry.name.size() > kMaxNameSize) return kInvalidArgument;
  if (Has(entry.name)) return kAlreadyExists;
  if (!CutTail()) return LastError();

  entry_ = OpenEntry{.header = {.entry = entry, .unfinished = true}};
  const std::string header = EncodeLocalHeader(entry_->header);
  entry_->header_size = header.size();

  isal_deflate_init(&deflater_);
  deflater_.level = kDeflateLevel;
  deflater_.level_buf = deflater_memory_.data();
  deflater_.level_buf_size = deflater_memory_.size();
  deflater_.next_out =
      reinterpret_cast<std::uint8_t*>(std::ranges::copy(header, output_.data()).out);
  deflater_.avail_out = output_.size() - header.size();
  return kOk;
}

HRESULT Appender::Append(std::string_view data) {
  if (!entry_) return kZipNotOpen;
  entry_->header.crc = UpdateCrc(entry_->header.crc, data);
  entry_->received += data.size();
  for (std::size_t done = 0; done < data.size(); done += kOutputSize) {
    if (!Deflate(data.substr(done, kOutputSize), /*last=*/false)) return DropEntry(LastError());
  }
  return kOk;
}

HRESULT Appender::EndEntry() {
  if (!entry_) return kZipNotOpen;
  if (entry_->received != entry_->header.entry.size) return DropEntry(kZipCorrupt);
  if (!Deflate({}, /*last=*/true) || !FinishEntry()) return DropEntry(LastError());
  Register(entry_->header, entry_->header_size);
  entry_.reset();
  return kOk;
}

bool Appender::Deflate(std::string_view data, bool last) {
  // ISA-L does not write through the pointer.
  deflater_.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
  deflater_.avail_in = data.size();
  deflater_.end_of_stream = last;
  do {
    if (deflater_.avail_out == 0 && !Flush()) return false;
    if (isal_deflate(&deflater_) != COMP_OK) {
      errno = EIO;
      return false;
    }
  } while (last ? deflater_.internal_state.state != ZSTATE_END : deflater_.avail_in != 0);
  return true;
}

bool Appender::Flush() {
  const std::size_t size = output_.size() - deflater_.avail_out;
  if (!WriteAt(file_, end_ + entry_->flushed, {output_.data(), size})) return false;
  entry_->flushed += size;
  deflater_.next_out = reinterpret_cast<std::uint8_t*>(output_.data());
  deflater_.avail_out = output_.size();
  return true;
}

bool Appender::FinishEntry() {
  LocalHeader& header = entry_->header;
  header.stored_size = entry_->flushed + output_.size() - deflater_.avail_out - entry_->header_size;
  header.unfinished = false;
  const std::string finished = EncodeLocalHeader(header);
  if (entry_->flushed == 0) {
    // One write will do: cut short, it leaves less than the header promises.
    std::ranges::copy(finished, output_.data());
    return Flush();
  }
  constexpr std::size_t kBehindFlag = kUnfinishedFlagOffset + 1;
  return Flush() && WriteAt(file_, end_ + kBehindFlag, finished.substr(kBehindFlag)) &&
         WriteAt(file_, end_ + kUnfinishedFlagOffset, finished.substr(kUnfinishedFlagOffset, 1));
}

}  // namespace zip_io
