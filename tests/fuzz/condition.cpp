// A condition of any text, read and evaluated.
#include "engine/vocabulary/condition.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "tests/fuzz/media.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ZORInsMedia& media = fuzz::StartMedia();
  try {
    ZORInsCondition{{reinterpret_cast<const char*>(data), size}, test::kRootFeature}.Evaluate(
        media);
  } catch (const std::exception&) {
  }
  ZORInsErrorQueue::Clear();
  return 0;
}
