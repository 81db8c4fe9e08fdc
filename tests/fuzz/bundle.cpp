// A bundle of any bytes: its header and index, then the content of every entry.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/bundles/bundle_handler.h"
#include "tests/fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::InputFile file{"resources.bundle"};
  ZORSysBundleHandlerImpl bundle;
  if (Failed(bundle.OpenBundle(file.Write(data, size)))) return 0;
  std::unique_ptr<ZORSysBundleIndexTable> index;
  if (Failed(bundle.GetCopyOfIndexTable(&index))) return 0;
  ByteBuffer content;
  for (const ZORSysIndexEntry* entry : index->GetEntries()) {
    if (const ZORSysIndexEntry* resource = bundle.FindResource(entry->GetPath())) {
      bundle.GetContentForIndex(content, *resource);
    }
  }
  return 0;
}
