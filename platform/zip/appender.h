// The adding side of a zip archive.
#pragma once

#include <isa-l/igzip_lib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/zip/deflated.h"
#include "platform/zip/entry.h"
#include "platform/zip/format.h"
#include "setupbase/io/file_descriptor.h"
#include "system/result.h"

namespace zip_io {

// Puts each entry into the file before the next begins; format.h tells how that outlasts a kill.
// libzip cannot serve here: it reads its sources only when the archive is closed, by which time the
// files that were to be saved have been overwritten.
// The room that deflating `size` bytes takes at most, but for a few bytes of headers.
std::uint64_t RoomToDeflate(std::uint64_t size);

// Reads `source` and deflates it as the appender would, on any thread, into memory or, when
// `result.file` is open for writing, into that file. `size` is what the source is expected to hold;
// a large one is deflated `in_pieces` side by side on threads that all callers share. False, with
// errno set, when it cannot.
bool DeflateWhole(const ZORInsIO::FileDescriptor& source, std::uint64_t size, bool in_pieces,
                  Deflated& result);

class Appender {
 public:
  // Gives an archive that lacks its directory one, and leaves any other alone.
  static HRESULT Complete(const std::string& path);

  // Keeps the whole entries of an archive that lacks its directory. Refuses, and never changes, a
  // file that is damaged in any way that a kill does not explain.
  HRESULT Open(const std::string& path, bool create);
  HRESULT Close();

  bool Has(const std::string& name) const { return names_.contains(name); }

  HRESULT StartEntry(const ZipEntry& entry);
  HRESULT Append(std::string_view data);
  HRESULT EndEntry();
  // An entry whose content DeflateWhole has made.
  HRESULT AddDeflated(const ZipEntry& entry, const Deflated& deflated);

 private:
  static constexpr std::size_t kOutputSize = 256 * 1024;

  // The entry being written. Its header is the first thing in `output_`.
  struct OpenEntry {
    LocalHeader header;
    std::size_t header_size = 0;
    std::uint64_t received = 0;  // Bytes of content.
    std::uint64_t flushed = 0;   // Bytes of header and deflated content that are in the file.
  };

  HRESULT LoadDirectory(const DirectoryPlace& place);
  HRESULT RecoverEntries(std::uint64_t file_size);
  void Register(const LocalHeader& header, std::size_t header_size);

  bool CutTail();
  bool Deflate(std::string_view data, bool last);
  bool Flush();
  bool FinishEntry();
  HRESULT DropEntry(HRESULT reason);

  std::string path_;  // For messages.
  ZORInsIO::FileDescriptor file_;
  std::uint64_t end_ = 0;  // Of the last whole entry.
  bool has_tail_ = false;  // The file goes on behind `end_`.
  bool complete_ = false;  // That tail is the directory, and it is up to date.
  std::string directory_;
  std::uint64_t entry_count_ = 0;
  std::unordered_set<std::string> names_;

  std::optional<OpenEntry> entry_;
  isal_zstream deflater_;
  std::array<std::uint8_t, ISAL_DEF_LVL1_DEFAULT> deflater_memory_;
  std::array<char, kOutputSize> output_;
};

}  // namespace zip_io
