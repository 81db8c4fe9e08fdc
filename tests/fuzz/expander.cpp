// The caret functions of any text, expanded.
#include "engine/variables/expressions/expander.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "tests/fuzz/media.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ZORInsMedia& media = fuzz::StartMedia();
  try {
    ZORInsStringExpander::Expand({}, {reinterpret_cast<const char*>(data), size},
                                 test::kRootFeature, media);
  } catch (const std::exception&) {
  }
  ZORInsErrorQueue::Clear();
  return 0;
}
