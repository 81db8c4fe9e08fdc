// The one-letter escapes of JSON strings, shared by the reader and the writer.
#pragma once

#include <cstddef>
#include <string_view>

namespace JSON {

// A backslash and kEscapeLetters[i] stand for kEscapedBytes[i].
inline constexpr std::string_view kEscapeLetters = "\"\\/bfnrt";
inline constexpr std::string_view kEscapedBytes = "\"\\/\b\f\n\r\t";

// The length of the escape whose backslash starts `text`; 0 when it is none.
constexpr std::size_t EscapeLength(std::string_view text) {
  constexpr std::string_view kHexDigits = "0123456789abcdefABCDEF";
  constexpr std::size_t kShort = std::string_view{"\\n"}.size();
  constexpr std::size_t kUnicode = std::string_view{"\\uXXXX"}.size();
  const auto has_at = [&](std::size_t index, std::string_view choices) {
    return index < text.size() && choices.find(text[index]) != std::string_view::npos;
  };
  if (has_at(1, kEscapeLetters)) return kShort;
  if (!has_at(1, "u")) return 0;
  for (std::size_t i = kShort; i < kUnicode; ++i) {
    if (!has_at(i, kHexDigits)) return 0;
  }
  return kUnicode;
}

}  // namespace JSON
