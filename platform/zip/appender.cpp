#include "platform/zip/appender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <latch>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/jobs/job_scheduler.h"
#include "system/paths/errors.h"

namespace zip_io {
namespace {

using ZORInsIO::FileDescriptor;

// A backup holds up the upgrade, so speed counts for more than size.
constexpr int kDeflateLevel = 1;

// The result for the `call` on the archive at `path` that has just failed, with the reason noted
// for the message.
HRESULT LastError(const char* call, const std::string& path) {
  const int error = errno;
  const HRESULT result = ZORSysCallFailed(call, path, error);
  if (error != ENOENT) return result;
  return ZORSysNoteFailure(
      {.result = kZipNotFound, .error_number = error, .call = call, .path = path, .refusal = {}});
}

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

void StartDeflating(isal_zstream& stream, std::span<std::uint8_t> level_memory) {
  isal_deflate_init(&stream);
  stream.level = kDeflateLevel;
  stream.level_buf = level_memory.data();
  stream.level_buf_size = level_memory.size();
}

// One call for both where the system takes them whole, as it does but for a full disk.
bool WriteBothAt(const FileDescriptor& file, std::uint64_t offset, std::string_view first,
                 std::string_view second) {
  iovec parts[] = {{const_cast<char*>(first.data()), first.size()},
                   {const_cast<char*>(second.data()), second.size()}};
  const ssize_t count = TEMP_FAILURE_RETRY(pwritev(file.Get(), parts, 2, offset));
  if (count < 0) return false;
  const std::size_t written = count;
  if (written == first.size() + second.size()) return true;
  if (written < first.size()) {
    return file.WriteAllAt(first.substr(written), offset + written) &&
           file.WriteAllAt(second, offset + first.size());
  }
  return file.WriteAllAt(second.substr(written - first.size()), offset + written);
}

// Copies `size` bytes from the start of `from` to the position of `to`, within the kernel where it
// can.
bool CopyFile(const FileDescriptor& from, std::uint64_t size, const FileDescriptor& to) {
  off_t offset = 0;
  while (static_cast<std::uint64_t>(offset) < size) {
    const ssize_t copied =
        copy_file_range(from.Get(), &offset, to.Get(), nullptr, size - offset, 0);
    if (copied > 0) continue;
    if (copied == 0) {
      errno = EIO;
      return false;
    }
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // Through this process instead.
    std::array<char, 128 * 1024> block;
    while (static_cast<std::uint64_t>(offset) < size) {
      const ssize_t count = from.ReadFullyAt(
          block.data(), std::min<std::uint64_t>(block.size(), size - offset), offset);
      if (count == 0) errno = EIO;
      if (count <= 0) return false;
      if (!to.WriteAll({block.data(), static_cast<std::size_t>(count)})) return false;
      offset += count;
    }
  }
  return true;
}

// A large file is deflated in pieces side by side, a round of them at a time.
constexpr std::size_t kPieceSize = 256 * 1024;
constexpr std::size_t kPiecesPerRound = 8;

bool Emit(std::string_view bytes, Deflated& result) {
  result.size += bytes.size();
  if (result.file) return result.file.WriteAll(bytes);
  result.bytes.append(bytes);
  return true;
}

// Deflates `data` through `stream`, and ends the stream when `last`; `make_room` empties the output
// whenever it is full. False, with errno set, when it cannot.
template <typename MakeRoom>
bool DeflateInto(isal_zstream& stream, std::string_view data, bool last, MakeRoom make_room) {
  // ISA-L does not write through the pointer.
  stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
  stream.avail_in = data.size();
  stream.end_of_stream = last;
  do {
    if (stream.avail_out == 0 && !make_room()) return false;
    if (isal_deflate(&stream) != COMP_OK) {
      errno = EIO;
      return false;
    }
  } while (last ? stream.internal_state.state != ZSTATE_END : stream.avail_in != 0);
  return true;
}

bool DeflateInOne(const FileDescriptor& source, Deflated& result) {
  constexpr std::size_t kBlockSize = 128 * 1024;
  // On the heap, so that threads that never deflate do not carry them.
  struct Buffers {
    std::array<std::uint8_t, ISAL_DEF_LVL1_DEFAULT> level_memory;
    std::array<char, kBlockSize> block;
    std::array<char, kBlockSize> output;
  };
  thread_local const auto buffers = std::make_unique<Buffers>();
  // Plain references, as clang 14 cannot capture a structured binding in a lambda.
  auto& level_memory = buffers->level_memory;
  auto& block = buffers->block;
  auto& output = buffers->output;
  isal_zstream stream;
  StartDeflating(stream, level_memory);
  const auto emit = [&] {
    const bool emitted = Emit({output.data(), output.size() - stream.avail_out}, result);
    stream.next_out = reinterpret_cast<std::uint8_t*>(output.data());
    stream.avail_out = output.size();
    return emitted;
  };
  stream.next_out = reinterpret_cast<std::uint8_t*>(output.data());
  stream.avail_out = output.size();
  for (bool last = false; !last;) {
    const ssize_t count = source.ReadFully(block.data(), block.size());
    if (count < 0) return false;
    result.read += count;
    last = static_cast<std::size_t>(count) < block.size();
    const std::string_view read{block.data(), static_cast<std::size_t>(count)};
    result.crc = UpdateCrc(result.crc, read);
    if (!DeflateInto(stream, read, last, emit)) return false;
  }
  return emit();
}

// One piece of a stream: the last one ends it, any other ends on a byte boundary, so that pieces
// deflated apart join into one stream.
struct Piece {
  std::uint64_t offset = 0;
  std::size_t size = 0;
  bool last = false;
  std::string input;
  std::string output;
  bool done = false;
  int error = 0;
};

void DeflatePiece(const FileDescriptor& source, Piece& piece) {
  // The deflaters keep theirs for all the pieces they deflate.
  thread_local const auto level_memory = std::make_unique<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);
  piece.input.resize(piece.size);
  const ssize_t count = source.ReadFullyAt(piece.input.data(), piece.size, piece.offset);
  if (count < 0) {
    piece.error = errno;
    return;
  }
  piece.input.resize(count);
  isal_zstream stream;
  StartDeflating(stream, {level_memory.get(), ISAL_DEF_LVL1_DEFAULT});
  stream.flush = piece.last ? NO_FLUSH : SYNC_FLUSH;
  stream.end_of_stream = piece.last;
  stream.next_in = reinterpret_cast<std::uint8_t*>(piece.input.data());
  stream.avail_in = piece.input.size();
  piece.output.resize(RoomToDeflate(piece.input.size()));
  std::size_t written = 0;
  do {
    if (written == piece.output.size()) piece.output.resize(written + kPieceSize / 8);
    stream.next_out = reinterpret_cast<std::uint8_t*>(piece.output.data() + written);
    stream.avail_out = piece.output.size() - written;
    if (isal_deflate(&stream) != COMP_OK) {
      piece.error = EIO;
      return;
    }
    written = piece.output.size() - stream.avail_out;
  } while (stream.avail_in != 0 || stream.avail_out == 0 ||
           (piece.last && stream.internal_state.state != ZSTATE_END));
  piece.output.resize(written);
  piece.done = true;
}

class PieceJob final : public ZORSysJob {
 public:
  PieceJob(const FileDescriptor& source, Piece& piece, std::latch& done)
      : source_{source}, piece_{piece}, done_{done} {}

  void Run() override {
    DeflatePiece(source_, piece_);
    done_.count_down();
  }

 private:
  const FileDescriptor& source_;
  Piece& piece_;
  std::latch& done_;
};

// Threads for the pieces of any file, one for each processor; never destroyed, as a file may be
// deflated until the process ends. Null when none could start.
ZORSysJobScheduler* Deflaters() {
  static ZORSysJobScheduler* const deflaters = ZORSysJobScheduler::CreateScheduler().release();
  return deflaters;
}

// The thread that asks deflates the first piece of each round itself.
bool DeflateInPieces(const FileDescriptor& source, std::uint64_t size,
                     ZORSysJobScheduler& deflaters, Deflated& result) {
  for (std::uint64_t offset = 0; offset < size;) {
    std::vector<Piece> round;
    for (; round.size() < kPiecesPerRound && offset < size; offset += kPieceSize) {
      const std::size_t piece_size = std::min<std::uint64_t>(kPieceSize, size - offset);
      Piece& piece = round.emplace_back();
      piece.offset = offset;
      piece.size = piece_size;
      piece.last = offset + piece_size == size;
    }
    std::latch done{static_cast<std::ptrdiff_t>(round.size() - 1)};
    for (std::size_t i = 1; i < round.size(); ++i)
      deflaters.Submit(std::make_unique<PieceJob>(source, round[i], done));
    DeflatePiece(source, round.front());
    done.wait();
    for (Piece& piece : round) {
      if (!piece.done) {
        errno = piece.error;
        return false;
      }
      result.read += piece.input.size();
      result.crc = UpdateCrc(result.crc, piece.input);
      // A file that shrank while it was read is not what its entry says.
      if (piece.input.size() != piece.size) return true;
      if (!Emit(piece.output, result)) return false;
    }
  }
  // Nor is one that grew.
  char more;
  const ssize_t count = source.ReadFullyAt(&more, 1, static_cast<off_t>(size));
  if (count < 0) return false;
  result.read += count;
  return true;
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

std::uint64_t RoomToDeflate(std::uint64_t size) { return size + size / 16 + 1024; }

bool DeflateWhole(const FileDescriptor& source, std::uint64_t size, bool in_pieces,
                  Deflated& result) {
  if (!result.file) result.bytes.reserve(RoomToDeflate(size));
  ZORSysJobScheduler* deflaters = in_pieces && size >= 2 * kPieceSize ? Deflaters() : nullptr;
  if (deflaters == nullptr) return DeflateInOne(source, result);
  return DeflateInPieces(source, size, *deflaters, result);
}

HRESULT Appender::Complete(const std::string& path) {
  const FileDescriptor file = FileDescriptor::Open(path, O_RDONLY);
  if (!file) return LastError("open", path);
  const std::optional<Outline> outline = Survey(file);
  if (!outline) return LastError("read", path);
  if (outline->directory) return kOk;
  const auto appender = std::make_unique<Appender>();
  const HRESULT result = appender->Open(path, /*create=*/false);
  return Failed(result) ? result : appender->Close();
}

HRESULT Appender::Open(const std::string& path, bool create) {
  const int flags = create ? O_RDWR | O_CREAT | O_EXCL : O_RDWR;
  path_ = path;
  file_ = FileDescriptor::Open(path, flags, ZORInsIO::kPrivateMode);
  if (!file_) return LastError("open", path_);
  const std::optional<Outline> outline = Survey(file_);
  if (!outline) return LastError("read", path_);
  has_tail_ = outline->file_size != 0;
  return outline->directory ? LoadDirectory(*outline->directory)
                            : RecoverEntries(outline->file_size);
}

HRESULT Appender::LoadDirectory(const DirectoryPlace& place) {
  std::optional<std::string> directory = ReadAt(file_, place.offset, place.size);
  if (!directory) return LastError("read", path_);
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
    if (!fixed_part) return LastError("read", path_);
    const RecordKind kind = Classify(*fixed_part);
    if (kind != RecordKind::kLocalHeader) return kind == RecordKind::kDirectory ? kOk : kZipCorrupt;

    const std::uint64_t left = file_size - end_;
    const std::size_t header_size = MeasureLocalHeader(*fixed_part);
    if (header_size > left) return kOk;
    const auto bytes = ReadAt(file_, end_, header_size);
    if (!bytes) return LastError("read", path_);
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
  if (!CutTail()) return LastError("ftruncate", path_);
  if (!WriteAt(file_, end_, directory_) || !file_.WriteAll(end)) return LastError("write", path_);
  if (!file_.Sync()) return LastError("fsync", path_);
  return file_.Close() ? kOk : LastError("close", path_);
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
  if (!CutTail()) return LastError("ftruncate", path_);

  entry_ = OpenEntry{.header = {.entry = entry, .unfinished = true}};
  const std::string header = EncodeLocalHeader(entry_->header);
  entry_->header_size = header.size();

  StartDeflating(deflater_, deflater_memory_);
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
    if (!Deflate(data.substr(done, kOutputSize), /*last=*/false)) {
      return DropEntry(LastError("write", path_));
    }
  }
  return kOk;
}

HRESULT Appender::EndEntry() {
  if (!entry_) return kZipNotOpen;
  if (entry_->received != entry_->header.entry.size) return DropEntry(kZipCorrupt);
  if (!Deflate({}, /*last=*/true) || !FinishEntry()) return DropEntry(LastError("write", path_));
  Register(entry_->header, entry_->header_size);
  entry_.reset();
  return kOk;
}

HRESULT Appender::AddDeflated(const ZipEntry& entry, const Deflated& deflated) {
  DropEntry(kOk);
  if (entry.name.empty() || entry.name.size() > kMaxNameSize) return kInvalidArgument;
  if (Has(entry.name)) return kAlreadyExists;
  if (!CutTail()) return LastError("ftruncate", path_);
  const LocalHeader header{.entry = entry, .crc = deflated.crc, .stored_size = deflated.size};
  const std::string encoded = EncodeLocalHeader(header);
  // Until the content is whole, the header promises more than the file holds, and the entry is
  // not recovered.
  has_tail_ = true;
  const bool written =
      deflated.file ? WriteAt(file_, end_, encoded) && CopyFile(deflated.file, deflated.size, file_)
                    : WriteBothAt(file_, end_, encoded, deflated.bytes);
  if (!written) return LastError("write", path_);
  has_tail_ = false;
  Register(header, encoded.size());
  return kOk;
}

bool Appender::Deflate(std::string_view data, bool last) {
  return DeflateInto(deflater_, data, last, [this] { return Flush(); });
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
