// What a zip archive tells about one entry, and the failure codes of zip archives.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "setupbase/io/file_owner.h"
#include "system/result.h"

inline constexpr HRESULT kZipNotOpen = MakeResult(0x8FFE0001);
inline constexpr HRESULT kZipNotFound = MakeResult(0x8FFE0002);  // The archive or the entry.
inline constexpr HRESULT kZipOutOfMemory = MakeResult(0x8FFE0008);
inline constexpr HRESULT kZipCorrupt = MakeResult(0x8FFE000D);

// What an entry puts back. A link's content is its text; a folder has none, and its name ends with
// '/', which is how other readers tell it.
enum class ZipEntryKind : std::uint8_t { kFile, kFolder, kLink };

struct ZipEntry {
  std::string name;  // A relative path with '/' separators, byte for byte as stored.
  std::uint64_t size = 0;
  std::optional<mode_t> mode;  // Permission bits; archives from other systems have none.
  std::int64_t time = 0;       // Of the last modification, in seconds since the epoch.
  ZipEntryKind kind = ZipEntryKind::kFile;
  // Whose it was when it was saved; older backups and other systems' archives do not say.
  std::optional<ZORInsIO::FileOwner> owner = std::nullopt;
};
