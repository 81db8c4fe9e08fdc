// A zip archive of any bytes: its directory, then every entry read to its end and extracted into a
// folder of its own, out of which nothing may be written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/zip/archive.h"
#include "tests/fuzz/input_file.h"

namespace {

void ReadEntry(VEKSysZipFile& zip, const ZipEntry& entry) {
  std::array<char, 4096> buffer;
  if (Failed(zip.OpenFileInZip(entry.name))) return;
  std::size_t count = 0;
  while (Succeeded(zip.ReadBufferInZip(buffer.data(), buffer.size(), &count)) && count > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::InputFile file{"volume.zip"};
  const std::filesystem::path root = file.Root();
  const std::filesystem::path folder = root / "extracted";
  VEKSysZipFile zip;
  if (Failed(zip.OpenZip(file.Write(data, size), ZipMode::kReadVolume))) return 0;
  std::vector<ZipEntry> entries;
  zip.BrowseZip(&entries);
  for (const ZipEntry& entry : entries) {
    ReadEntry(zip, entry);
    zip.ExtractFile(folder, entry.name);
  }
  std::filesystem::remove_all(folder);
  for (const auto& left : std::filesystem::directory_iterator{root}) {
    if (left.path().filename() != "volume.zip") std::abort();
  }
  return 0;
}
