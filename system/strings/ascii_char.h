// One 8-bit character, the element of VEKString.
#pragma once

#include <compare>
#include <iosfwd>

// Compares as a signed value, so that bytes beyond ASCII come first.
class VEKChar {
 public:
  constexpr VEKChar(char value = '\0') : value_{static_cast<signed char>(value)} {}

  constexpr explicit operator char() const { return static_cast<char>(value_); }
  constexpr auto operator<=>(const VEKChar&) const = default;

 private:
  signed char value_;
};

std::ostream& operator<<(std::ostream& stream, const VEKChar& character);
