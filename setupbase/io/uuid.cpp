#include "setupbase/io/uuid.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

namespace ZORInsUUID {
namespace {

constexpr std::size_t kTextLength = 36;

// A UUID as eight groups of 16 bits, the least significant first.
using Groups = std::array<std::uint16_t, 8>;

// Bits of one group that RFC 4122 fixes.
struct FixedBits {
  std::size_t group;
  std::uint16_t mask;
  std::uint16_t value;
};
constexpr FixedBits kVariant{3, 0xC000, 0x8000};
constexpr FixedBits kVersion4{4, 0xF000, 0x4000};

Groups DrawGroups() {
  static std::mutex mutex;
  static std::minstd_rand0 generator{
      static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count())};
  const std::lock_guard lock{mutex};
  std::uniform_int_distribution<std::uint16_t> any_value;
  Groups groups;
  for (std::uint16_t& group : groups) group = any_value(generator);
  return groups;
}

}  // namespace

std::string GetUUID(bool upper_case) {
  Groups groups = DrawGroups();
  for (const auto& [group, mask, value] : {kVariant, kVersion4}) {
    groups[group] = (groups[group] & ~mask) | value;
  }
  std::array<char, kTextLength + 1> text;
  std::snprintf(
      text.data(), text.size(),
      upper_case ? "%04X%04X-%04X-%04X-%04X-%04X%04X%04X" : "%04x%04x-%04x-%04x-%04x-%04x%04x%04x",
      groups[7], groups[6], groups[5], groups[4], groups[3], groups[2], groups[1], groups[0]);
  return text.data();
}

}  // namespace ZORInsUUID
