// The layout of a resource bundle file. All integers are little-endian.
//
//   "1004"        the last digit is the version
//   3 x int64     where the secable part, the list files and the index table begin
//   entries       back to back, each raw or one LZ4 block
//   secable part  the entries flagged secable, kept together so that they can be cut off as one
//   list files    one entry for each folder that holds any, naming what it holds
//   index table   up to the end of the file; see index_table.h
//
// An entry has no header of its own, so an update can move it without rewriting it: all that is
// known of it stands in the index table.
//
// The list file of the folder a/b is the root-level entry "?#a?b". It holds an int32 count, then
// for each entry an int32 length, the name's UTF-8 bytes and the name's uint32 hash. List files
// are stored from the greatest name to the smallest and are the last entries of the index table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct BundleHeader {
  static constexpr std::uint64_t kSize = 28;
  static constexpr int kNewestVersion = 4;

  // Nothing when `bytes` are no header or its offsets do not fit a file of `file_size` bytes.
  static std::optional<BundleHeader> Parse(std::string_view bytes, std::uint64_t file_size);
  std::string Serialize() const;

  int version = kNewestVersion;
  std::uint64_t secable_part_offset = kSize;
  std::uint64_t list_file_offset = kSize;
  std::uint64_t index_offset = kSize;
};

// Sizes are stored in 32 bits, and the all-ones value is reserved.
inline constexpr std::uint64_t kMaxBundleEntrySize = 0xFFFFFFFE;

std::string ListFileNameOfFolder(std::string_view folder);
bool IsListFile(std::string_view folder, std::string_view name);
