#include "setupbase/io/environment.h"

#include <cstdlib>

namespace ZORInsEnv {

std::string GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

void PutEnv(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), /*replace=*/1);
}

}  // namespace ZORInsEnv
