// The records of a zip archive, as the appender writes them and reads them back.
//
//   archive    entry... directory end
//   entry      local header, name, extra fields, deflated content
//   directory  one record for each entry: its local header again, with its offset, its mode and
//              its owner
//   end        the place and size of the directory; in zip64 form too when a number needs it
//
// Numbers are little-endian. The directory is written last, so a kill leaves an archive without
// one. To make that harmless, our local headers hold all that the directory needs: the sizes, the
// CRC, and in extra fields the time, the mode and the owner. An entry that is still being written
// says so with the flag "sizes follow the content", which is cleared, by a write of one byte, when
// it is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip/entry.h"

namespace zip_io {

inline constexpr std::uint16_t kTimeFieldId = 0x5455;
// The owner's user and group numbers, which unzip -X gives back too.
inline constexpr std::uint16_t kOwnerFieldId = 0x7875;
// An entry's external attributes hold its Unix mode in their upper half.
inline constexpr int kModeShift = 16;
inline constexpr std::size_t kMaxNameSize = UINT16_MAX;

inline constexpr std::size_t kLocalHeaderFixedSize = 30;
// Where in a local header the byte lies that marks the entry as unfinished.
inline constexpr std::size_t kUnfinishedFlagOffset = 6;
// The end records without a comment, in zip64 form.
inline constexpr std::size_t kMaxEndSize = 98;

struct LocalHeader {
  ZipEntry entry;
  bool deflated = true;
  bool unfinished = false;
  std::uint32_t crc = 0;
  std::uint64_t stored_size = 0;
};

struct DirectoryPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
};

std::uint32_t UpdateCrc(std::uint32_t crc, std::string_view data);

// The Unix mode that the external attributes and our extra field hold: the kind's type bits and the
// permission bits, or 0 for a file without a mode, as an older backup has it.
std::uint32_t EncodeMode(const ZipEntry& entry);
// Sets the kind and the mode of `entry`, whose name is known, from such a mode. Other writers mark
// a folder by its name alone.
void DecodeMode(std::uint32_t mode, ZipEntry& entry);

// The length depends on `header.entry` alone, so a header can be written again in its place.
std::string EncodeLocalHeader(const LocalHeader& header);
std::string EncodeDirectoryRecord(const LocalHeader& header, std::uint64_t offset);
std::string EncodeEnd(const DirectoryPlace& directory);

// What the bytes behind an archive's last whole entry begin with. Too few of them to tell count as
// a local header when they could be the start of one.
enum class RecordKind { kLocalHeader, kDirectory, kUnknown };
RecordKind Classify(std::string_view bytes);

// The length with name and extra fields, from the first kLocalHeaderFixedSize bytes.
std::size_t MeasureLocalHeader(std::string_view fixed_part);
// Nothing for the header of another writer that could not be turned into a directory record.
std::optional<LocalHeader> ParseLocalHeader(std::string_view bytes);

// `tail` is the last kMaxEndSize bytes of the archive, or all it has. Nothing unless they are end
// records that the directory leads up to exactly, which those of an archive stored inside an entry
// are not.
std::optional<DirectoryPlace> ParseEnd(std::string_view tail, std::uint64_t archive_size);
// What a directory record tells of where an entry's content lies and what it must come to.
struct DirectoryRecord {
  std::string_view name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::uint64_t stored_size = 0;
  std::uint64_t offset = 0;  // Of the local header.
};

// The records of a directory, in its order; nothing when it is damaged.
std::optional<std::vector<DirectoryRecord>> ParseDirectoryRecords(std::string_view directory);
// The names in a directory; nothing when it is damaged.
std::optional<std::vector<std::string_view>> ParseDirectory(std::string_view directory);

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
// Flags of entries that are encrypted, or patched, which only their writers can read.
inline constexpr std::uint16_t kUnreadableFlags = 1 << 0 | 1 << 5 | 1 << 6;
// Where in a local header the lengths of the name and of the extra fields stand.
inline constexpr std::size_t kLocalLengthsOffset = 26;

std::optional<std::int64_t> ParseTimeField(std::string_view field);
std::optional<ZORInsIO::FileOwner> ParseOwnerField(std::string_view field);

}  // namespace zip_io
