#include "engine/core/environment.h"

#include "setupbase/io/environment.h"

bool IsSwitchOn(const std::string& variable) { return !ZORInsEnv::GetEnv(variable).empty(); }

std::string GetTempFolder() {
  const std::string folder = ZORInsEnv::GetEnv("TEMP");
  return folder.empty() ? "/tmp" : folder;
}
