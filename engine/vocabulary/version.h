// Dotted versions, such as the levels of media.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The numbers of a media's level, which reads release.branch.pin-point.
enum class LevelNumber : std::size_t { kRelease, kBranch, kPinPoint };

// Compared number by number, a missing number counting as 0: 1.2 equals 1.2.0.
class ZORInsVersion {
 public:
  // Has no text and equals 0.
  ZORInsVersion() = default;
  // Ignores what follows the digits of a part, so "1.2a" is 1.2. Throws std::runtime_error for a
  // part without digits or beyond 64 bits.
  explicit ZORInsVersion(std::string text);
  // Nothing where the constructor would throw.
  static std::optional<ZORInsVersion> Parse(std::string text);

  std::uint64_t Get(std::size_t index) const {
    return index < numbers_.size() ? numbers_[index] : 0;
  }
  std::uint64_t Get(LevelNumber number) const { return Get(static_cast<std::size_t>(number)); }
  // As it was written: it names files and folders.
  const std::string& GetText() const { return text_; }

  std::weak_ordering operator<=>(const ZORInsVersion& other) const;
  bool operator==(const ZORInsVersion& other) const { return std::is_eq(*this <=> other); }

 private:
  std::vector<std::uint64_t> numbers_;
  std::string text_;
};
