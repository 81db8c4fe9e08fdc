// The one-letter escapes of JSON strings, shared by the reader and the writer.
#pragma once

#include <string_view>

namespace JSON {

// A backslash and kEscapeLetters[i] stand for kEscapedBytes[i].
inline constexpr std::string_view kEscapeLetters = "\"\\/bfnrt";
inline constexpr std::string_view kEscapedBytes = "\"\\/\b\f\n\r\t";

}  // namespace JSON
