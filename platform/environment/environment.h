// The process environment.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// The variable's value; nothing when it is unset or empty.
inline std::optional<std::string> VEKGetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return value;
}
