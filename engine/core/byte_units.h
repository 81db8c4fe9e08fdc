// Sizes as the installer reads and shows them: a kilobyte is 1024 bytes.
#pragma once

#include <cstdint>

inline constexpr std::uint64_t kKilobyte = 1024;
inline constexpr std::uint64_t kMegabyte = kKilobyte * kKilobyte;
inline constexpr std::uint64_t kGigabyte = kMegabyte * kKilobyte;
