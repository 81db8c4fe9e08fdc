#include "engine/core/environment.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <thread>

#include "setupbase/io/environment.h"

namespace {

constexpr unsigned kDefaultWorkerCount = 8;

}  // namespace

bool IsSwitchOn(const std::string& variable) { return !ZORInsEnv::GetEnv(variable).empty(); }

std::string GetTempFolder() {
  const std::string folder = ZORInsEnv::GetEnv("TEMP");
  return folder.empty() ? "/tmp" : folder;
}

unsigned GetWorkerCount() {
  const std::string value = ZORInsEnv::GetEnv(kWorkerCountVariable);
  unsigned count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (error != std::errc{} || end != value.data() + value.size() || count == 0)
    count = kDefaultWorkerCount;
  return std::min(count, std::max(1u, std::thread::hardware_concurrency()));
}
