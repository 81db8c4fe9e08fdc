#include "engine/vocabulary/feature_name.h"

#include <cstddef>

namespace {

constexpr char kSeparator = '\\';

// 0 for a name with fewer than two separators.
std::size_t PrefixLength(std::string_view feature) {
  const std::size_t first = feature.find(kSeparator);
  if (first == std::string_view::npos) return 0;
  const std::size_t second = feature.find(kSeparator, first + 1);
  return second == std::string_view::npos ? 0 : second + 1;
}

}  // namespace

std::string ZORInsFeatureNamePrefix(std::string_view feature) {
  return std::string{feature.substr(0, PrefixLength(feature))};
}

std::string ZORInsFeatureNameMiddle(std::string_view feature) {
  const std::size_t length = PrefixLength(feature);
  if (length == 0) return {};
  return std::string{feature.substr(0, length - 1).substr(feature.find(kSeparator) + 1)};
}

std::string ZORInsFeatureNameLeaf(std::string_view feature) {
  const std::size_t length = PrefixLength(feature);
  return length == 0 ? std::string{} : std::string{feature.substr(length)};
}
