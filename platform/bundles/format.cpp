#include "platform/bundles/format.h"

#include <algorithm>

#include "platform/bundles/bytes.h"

namespace {

constexpr std::string_view kMagicBeforeVersion = "100";
constexpr std::string_view kListFilePrefix = "?#";

}  // namespace

std::optional<BundleHeader> BundleHeader::Parse(std::string_view bytes, std::uint64_t file_size) {
  ByteReader reader{bytes};
  if (reader.Take(kMagicBeforeVersion.size()) != kMagicBeforeVersion) return std::nullopt;
  const char digit = reader.Take<char>();
  const BundleHeader header{digit - '0', reader.Take<std::uint64_t>(), reader.Take<std::uint64_t>(),
                            reader.Take<std::uint64_t>()};
  const std::uint64_t bounds[] = {kSize, header.secable_part_offset, header.list_file_offset,
                                  header.index_offset, file_size};
  if (!reader.ok() || digit < '0' || digit > '9' || !std::ranges::is_sorted(bounds))
    return std::nullopt;
  return header;
}

std::string BundleHeader::Serialize() const {
  std::string bytes{kMagicBeforeVersion};
  bytes += static_cast<char>('0' + version);
  for (const std::uint64_t offset : {secable_part_offset, list_file_offset, index_offset})
    AppendInteger(bytes, offset);
  return bytes;
}

std::string ListFileNameOfFolder(std::string_view folder) {
  std::string name = std::string{kListFilePrefix}.append(folder);
  std::ranges::replace(name, '/', '?');
  return name;
}

bool IsListFile(std::string_view folder, std::string_view name) {
  return folder.empty() && name.starts_with(kListFilePrefix);
}
