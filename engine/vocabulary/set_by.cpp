#include "engine/vocabulary/set_by.h"

#include <cstddef>

namespace {

constexpr const char* kSetByNames[] = {"engine", "user", "action", "previousInstall"};

}  // namespace

std::string ZORInsSetByToString(ZORInsSetBy set_by) {
  return kSetByNames[static_cast<std::size_t>(set_by)];
}
