#include "platform/zip/format.h"

#include <isa-l/crc.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <limits>
#include <utility>

#include "system/strings/encoding/utf.h"

namespace zip_io {
namespace {

using U8 = std::uint8_t;
using U16 = std::uint16_t;
using U32 = std::uint32_t;
using U64 = std::uint64_t;

constexpr std::string_view kLocalSignature = "PK\3\4";
constexpr std::string_view kDirectorySignature = "PK\1\2";
constexpr std::string_view kEndSignature = "PK\5\6";
constexpr std::string_view kEnd64Signature = "PK\6\6";
constexpr std::string_view kEnd64LocatorSignature = "PK\6\7";

constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEnd64BodySize = 44;

constexpr U16 kVersionDeflate = 20;
constexpr U16 kVersionZip64 = 45;
constexpr U16 kMadeOnUnix = 3 << CHAR_BIT | kVersionZip64;
constexpr U16 kMethodStore = kMethodStored;
constexpr U16 kMethodDeflate = kMethodDeflated;
constexpr U16 kFlagSizesFollow = 1 << 3;
constexpr U16 kFlagUtf8 = 1 << 11;

constexpr U16 kZip64FieldId = 0x0001;
constexpr U16 kUnixFieldId = 0x756E;
constexpr U8 kHasModificationTime = 1;

// Deflating can make data larger, and the header's form is settled before that is known.
constexpr U64 kLargeEntry = UINT32_MAX - UINT32_MAX / 8;

class Encoder {
 public:
  // A number that does not fit becomes all ones, which sends a reader to the zip64 records.
  template <typename Field>
  Encoder& Put(U64 value) {
    value = std::min<U64>(value, std::numeric_limits<Field>::max());
    for (std::size_t i = 0; i < sizeof(Field); ++i)
      bytes_ += static_cast<char>(value >> i * CHAR_BIT);
    return *this;
  }
  Encoder& Put(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reading past the end gives zeros and is remembered.
class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : rest_{bytes} {}

  std::string_view Take(std::size_t size) {
    overrun_ |= size > rest_.size();
    const std::string_view taken = rest_.substr(0, size);
    rest_.remove_prefix(taken.size());
    return taken;
  }
  template <typename Field>
  Field Take() {
    U64 value = 0;
    int shift = 0;
    for (const U8 byte : Take(sizeof(Field)))
      value |= U64{byte} << std::exchange(shift, shift + CHAR_BIT);
    return static_cast<Field>(value);
  }
  bool AtEnd() const { return rest_.empty(); }
  bool overrun() const { return overrun_; }

 private:
  std::string_view rest_;
  bool overrun_ = false;
};

// Two-second steps of local time from 1980 on; the time field holds the exact value.
U32 ToDosTime(std::time_t seconds) {
  constexpr int kFirstYear = 80;
  constexpr U32 kEarliest = 1 << 21 | 1 << 16;
  std::tm time;
  if (localtime_r(&seconds, &time) == nullptr || time.tm_year < kFirstYear) return kEarliest;
  return static_cast<U32>(time.tm_year - kFirstYear) << 25 | (time.tm_mon + 1) << 21 |
         time.tm_mday << 16 | time.tm_hour << 11 | time.tm_min << 5 | time.tm_sec / 2;
}

// libzip refuses a whole archive for one name that is flagged as UTF-8 but holds a control code.
U16 NameFlag(std::string_view name) {
  const bool printable = std::ranges::none_of(name, [](U8 byte) { return byte < ' '; });
  return printable && utf::IsValidUTF8(name) ? kFlagUtf8 : 0;
}

bool IsLarge(const LocalHeader& header) { return header.entry.size >= kLargeEntry; }

std::string ExtraField(U16 id, std::string_view content) {
  if (content.empty()) return {};
  return Encoder{}.Put<U16>(id).Put<U16>(content.size()).Put(content).Take();
}

std::string TimeField(const ZipEntry& entry) {
  const U64 time = std::max<std::int64_t>(entry.time, 0);
  return ExtraField(kTimeFieldId, Encoder{}.Put<U8>(kHasModificationTime).Put<U32>(time).Take());
}

// A version, then the user and the group, each behind its size in bytes.
constexpr U8 kOwnerFieldVersion = 1;

std::string OwnerField(const ZipEntry& entry) {
  if (!entry.owner) return {};
  return ExtraField(kOwnerFieldId, Encoder{}
                                       .Put<U8>(kOwnerFieldVersion)
                                       .Put<U8>(sizeof(U32))
                                       .Put<U32>(entry.owner->user)
                                       .Put<U8>(sizeof(U32))
                                       .Put<U32>(entry.owner->group)
                                       .Take());
}

// Behind the mode come a device number, an owner and a group, which we leave at zero.
std::string UnixField(const ZipEntry& entry) {
  const std::string body =
      Encoder{}.Put<U16>(EncodeMode(entry)).Put<U32>(0).Put<U16>(0).Put<U16>(0).Take();
  return ExtraField(kUnixFieldId, Encoder{}.Put<U32>(UpdateCrc(0, body)).Put(body).Take());
}

std::string Zip64Field(const LocalHeader& header, U64 offset) {
  Encoder content;
  if (IsLarge(header)) content.Put<U64>(header.entry.size).Put<U64>(header.stored_size);
  if (offset >= UINT32_MAX) content.Put<U64>(offset);
  return ExtraField(kZip64FieldId, content.Take());
}

// The fields that a local header and a directory record share.
std::string CommonFields(const LocalHeader& header, std::size_t extra_size) {
  const ZipEntry& entry = header.entry;
  return Encoder{}
      .Put<U16>(IsLarge(header) ? kVersionZip64 : kVersionDeflate)
      .Put<U16>(NameFlag(entry.name) | (header.unfinished ? kFlagSizesFollow : 0))
      .Put<U16>(header.deflated ? kMethodDeflate : kMethodStore)
      .Put<U32>(ToDosTime(entry.time))
      .Put<U32>(header.crc)
      .Put<U32>(IsLarge(header) ? UINT32_MAX : header.stored_size)
      .Put<U32>(IsLarge(header) ? UINT32_MAX : entry.size)
      .Put<U16>(entry.name.size())
      .Put<U16>(extra_size)
      .Take();
}

// Returns whether the field that only we write is among them.
bool ParseExtraFields(std::string_view fields, LocalHeader& header) {
  bool ours = false;
  for (Decoder in{fields}; !in.AtEnd();) {
    const U16 id = in.Take<U16>();
    const std::string_view content = in.Take(in.Take<U16>());
    Decoder field{content};
    if (id == kZip64FieldId) {
      header.entry.size = field.Take<U64>();
      header.stored_size = field.Take<U64>();
    } else if (id == kTimeFieldId) {
      header.entry.time = ParseTimeField(content).value_or(0);
    } else if (id == kOwnerFieldId) {
      header.entry.owner = ParseOwnerField(content);
    } else if (id == kUnixFieldId) {
      field.Take<U32>();  // The field's own CRC.
      DecodeMode(field.Take<U16>(), header.entry);
      ours = true;
    }
  }
  return ours;
}

std::optional<DirectoryPlace> ParseEnd32(std::string_view tail) {
  if (tail.size() < kEndSize) return std::nullopt;
  Decoder in{tail.substr(tail.size() - kEndSize)};
  if (in.Take(kEndSignature.size()) != kEndSignature) return std::nullopt;
  in.Take(3 * sizeof(U16));  // What concerns archives that span disks.
  DirectoryPlace place;
  place.count = in.Take<U16>();
  place.size = in.Take<U32>();
  place.offset = in.Take<U32>();
  return place;
}

std::optional<DirectoryPlace> ParseEnd64(std::string_view tail) {
  Decoder in{tail};
  if (tail.size() != kMaxEndSize || in.Take(kEnd64Signature.size()) != kEnd64Signature) {
    return std::nullopt;
  }
  in.Take(kEnd64BodySize - 2 * sizeof(U64));  // Its own size, versions, and disks again.
  DirectoryPlace place;
  place.count = in.Take<U64>();
  place.size = in.Take<U64>();
  place.offset = in.Take<U64>();
  return place;
}

}  // namespace

std::uint32_t UpdateCrc(std::uint32_t crc, std::string_view data) {
  return crc32_gzip_refl(crc, reinterpret_cast<const U8*>(data.data()), data.size());
}

std::uint32_t EncodeMode(const ZipEntry& entry) {
  switch (entry.kind) {
    case ZipEntryKind::kFile:
      return entry.mode ? S_IFREG | *entry.mode : 0;
    case ZipEntryKind::kFolder:
      return S_IFDIR | entry.mode.value_or(0);
    case ZipEntryKind::kLink:
      return S_IFLNK | entry.mode.value_or(0);
  }
  return 0;
}

void DecodeMode(std::uint32_t mode, ZipEntry& entry) {
  if (mode != 0) entry.mode = mode & ALLPERMS;
  if (S_ISLNK(mode)) {
    entry.kind = ZipEntryKind::kLink;
  } else if (S_ISDIR(mode) || entry.name.ends_with('/')) {
    entry.kind = ZipEntryKind::kFolder;
  }
}

std::string EncodeLocalHeader(const LocalHeader& header) {
  const std::string extra = Zip64Field(header, 0) + TimeField(header.entry) +
                            OwnerField(header.entry) + UnixField(header.entry);
  return std::string{kLocalSignature} + CommonFields(header, extra.size()) + header.entry.name +
         extra;
}

std::string EncodeDirectoryRecord(const LocalHeader& header, std::uint64_t offset) {
  const std::string extra =
      Zip64Field(header, offset) + TimeField(header.entry) + OwnerField(header.entry);
  return Encoder{}
      .Put(kDirectorySignature)
      .Put<U16>(kMadeOnUnix)
      .Put(CommonFields(header, extra.size()))
      .Put<U16>(0)  // No comment.
      .Put<U16>(0)  // The first disk.
      .Put<U16>(0)  // Not known to be text.
      .Put<U32>(EncodeMode(header.entry) << kModeShift)
      .Put<U32>(offset)
      .Put(header.entry.name)
      .Put(extra)
      .Take();
}

std::string EncodeEnd(const DirectoryPlace& directory) {
  // The zeros are disk numbers and the length of the comment; there is one disk.
  const auto [offset, size, count] = directory;
  Encoder out;
  if (count >= UINT16_MAX || offset >= UINT32_MAX || size >= UINT32_MAX) {
    out.Put(kEnd64Signature).Put<U64>(kEnd64BodySize).Put<U16>(kMadeOnUnix).Put<U16>(kVersionZip64);
    out.Put<U32>(0).Put<U32>(0).Put<U64>(count).Put<U64>(count).Put<U64>(size).Put<U64>(offset);
    out.Put(kEnd64LocatorSignature).Put<U32>(0).Put<U64>(offset + size).Put<U32>(1);
  }
  out.Put(kEndSignature).Put<U16>(0).Put<U16>(0).Put<U16>(count).Put<U16>(count);
  return out.Put<U32>(size).Put<U32>(offset).Put<U16>(0).Take();
}

RecordKind Classify(std::string_view bytes) {
  const std::string_view start = bytes.substr(0, kLocalSignature.size());
  if (kLocalSignature.starts_with(start)) return RecordKind::kLocalHeader;
  if (kDirectorySignature.starts_with(start) || kEndSignature.starts_with(start)) {
    return RecordKind::kDirectory;
  }
  return RecordKind::kUnknown;
}

std::size_t MeasureLocalHeader(std::string_view fixed_part) {
  Decoder in{fixed_part};
  in.Take(kLocalLengthsOffset);
  const std::size_t name_size = in.Take<U16>();
  return kLocalHeaderFixedSize + name_size + in.Take<U16>();
}

std::optional<LocalHeader> ParseLocalHeader(std::string_view bytes) {
  LocalHeader header;
  Decoder in{bytes};
  in.Take(kUnfinishedFlagOffset);
  header.unfinished = (in.Take<U16>() & kFlagSizesFollow) != 0;
  const U16 method = in.Take<U16>();
  header.deflated = method == kMethodDeflate;
  in.Take<U32>();  // The rough time.
  header.crc = in.Take<U32>();
  header.stored_size = in.Take<U32>();
  header.entry.size = in.Take<U32>();
  const U16 name_size = in.Take<U16>();
  const U16 extra_size = in.Take<U16>();
  header.entry.name = in.Take(name_size);
  const bool ours = ParseExtraFields(in.Take(extra_size), header);
  if (!ours && (header.unfinished || (!header.deflated && method != kMethodStore))) {
    return std::nullopt;
  }
  return header;
}

std::optional<DirectoryPlace> ParseEnd(std::string_view tail, std::uint64_t archive_size) {
  const auto ends_at = [](const std::optional<DirectoryPlace>& place, U64 end) {
    return place && place->offset <= end && place->size == end - place->offset;
  };
  const std::optional<DirectoryPlace> plain = ParseEnd32(tail);
  if (!plain) return std::nullopt;
  if (ends_at(plain, archive_size - kEndSize)) return plain;
  const std::optional<DirectoryPlace> large = ParseEnd64(tail);
  return ends_at(large, archive_size - kMaxEndSize) ? large : std::nullopt;
}

namespace {

// A zip64 field holds, in this order, those of the three numbers that did not fit.
void ParseZip64Field(std::string_view fields, DirectoryRecord& record) {
  for (Decoder in{fields}; !in.AtEnd();) {
    const U16 id = in.Take<U16>();
    Decoder field{in.Take(in.Take<U16>())};
    if (id != kZip64FieldId) continue;
    for (U64* number : {&record.size, &record.stored_size, &record.offset}) {
      if (*number == UINT32_MAX) *number = field.Take<U64>();
    }
    return;
  }
}

}  // namespace

std::optional<std::vector<DirectoryRecord>> ParseDirectoryRecords(std::string_view directory) {
  std::vector<DirectoryRecord> records;
  for (Decoder in{directory}; !in.AtEnd();) {
    DirectoryRecord record;
    if (in.Take(kDirectorySignature.size()) != kDirectorySignature) return std::nullopt;
    in.Take<U32>();  // The versions that made it and that it needs.
    record.flags = in.Take<U16>();
    record.method = in.Take<U16>();
    in.Take<U32>();  // The rough time.
    record.crc = in.Take<U32>();
    record.stored_size = in.Take<U32>();
    record.size = in.Take<U32>();
    const U16 name_size = in.Take<U16>();
    const U16 extra_size = in.Take<U16>();
    const U16 comment_size = in.Take<U16>();
    in.Take(2 * sizeof(U16) + sizeof(U32));  // The disk, and the attributes.
    record.offset = in.Take<U32>();
    record.name = in.Take(name_size);
    ParseZip64Field(in.Take(extra_size), record);
    in.Take(comment_size);
    if (in.overrun()) return std::nullopt;
    records.push_back(record);
  }
  return records;
}

std::optional<std::vector<std::string_view>> ParseDirectory(std::string_view directory) {
  const std::optional<std::vector<DirectoryRecord>> records = ParseDirectoryRecords(directory);
  if (!records) return std::nullopt;
  std::vector<std::string_view> names;
  names.reserve(records->size());
  for (const DirectoryRecord& record : *records) names.push_back(record.name);
  return names;
}

std::optional<std::int64_t> ParseTimeField(std::string_view field) {
  Decoder in{field};
  const bool present = (in.Take<U8>() & kHasModificationTime) != 0;
  const U32 time = in.Take<U32>();
  if (!present || in.overrun()) return std::nullopt;
  return time;
}

// Other writers may give a number in fewer or more bytes; one that does not fit is no owner.
std::optional<ZORInsIO::FileOwner> ParseOwnerField(std::string_view field) {
  Decoder in{field};
  if (in.Take<U8>() != kOwnerFieldVersion) return std::nullopt;
  const auto number = [&in]() -> std::optional<U64> {
    const std::string_view bytes = in.Take(in.Take<U8>());
    if (bytes.size() > sizeof(U64)) return std::nullopt;
    U64 value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      value |= U64{static_cast<U8>(bytes[i])} << i * CHAR_BIT;
    return value;
  };
  const std::optional<U64> user = number();
  const std::optional<U64> group = number();
  if (in.overrun() || !user || !group || *user > UINT32_MAX || *group > UINT32_MAX) {
    return std::nullopt;
  }
  return ZORInsIO::FileOwner{static_cast<uid_t>(*user), static_cast<gid_t>(*group)};
}

}  // namespace zip_io
