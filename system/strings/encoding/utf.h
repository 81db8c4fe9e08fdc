// The UTF-8, UTF-16 and UTF-32 codecs. They keep no state and write no terminators.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// One UTF-16 code unit.
using VEKUC2Bytes = char16_t;

// Given as a count, stands for "up to the terminating zero".
inline constexpr std::size_t kNulTerminated = static_cast<std::size_t>(-1);

namespace utf {

inline constexpr char32_t kFirstNonAscii = 0x80;
inline constexpr char32_t kFirstSupplementary = 0x10000;
inline constexpr char32_t kLastCodePoint = 0x10FFFF;
inline constexpr std::size_t kMaxUTF8Size = 4;
inline constexpr std::size_t kMaxUTF16Size = 2;

// A code point and the number of units it was read from.
struct Character {
  char32_t code;
  std::size_t size;
};

constexpr bool IsAscii(char32_t code) { return code < kFirstNonAscii; }
constexpr bool IsAscii(VEKUC2Bytes unit) { return unit < kFirstNonAscii; }
constexpr bool IsAscii(char byte) { return static_cast<unsigned char>(byte) < kFirstNonAscii; }
constexpr bool IsHighSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t code) { return code >= 0xDC00 && code <= 0xDFFF; }
constexpr std::size_t UTF16Size(char32_t code) { return code < kFirstSupplementary ? 1 : 2; }

bool IsAscii(std::string_view text);
bool IsAscii(std::u16string_view text);

// Whether `text` is well-formed UTF-8, in which surrogates have no place.
bool IsValidUTF8(std::string_view text);

// The first character of a text that is not empty. An unpaired surrogate stands for itself.
Character ReadUTF16(std::u16string_view text);

// The first character, or nothing unless the text starts with a well-formed sequence.
std::optional<Character> ReadStrictUTF8(std::string_view text);

// Takes the first character off a text that is not empty, without ever failing: an encoded
// surrogate is accepted, and a byte that starts no sequence stands for the code point of its own
// value, except among the last three bytes, where it is dropped and nothing is returned.
std::optional<char32_t> TakeUTF8(std::string_view& text);

// Write one code point and return the number of units written.
std::size_t WriteUTF8(char32_t code, char* out);
std::size_t WriteUTF16(char32_t code, VEKUC2Bytes* out);

// The number of units that the conversions below write.
std::size_t UTF8Length(std::u16string_view text);
std::size_t UTF16Length(std::wstring_view text);
std::size_t UTF32Length(std::u16string_view text);

// Convert a whole text and return the number of units written. UTF-8 is read as by TakeUTF8 and
// never gives more units than it has bytes.
std::size_t ToUTF8(std::u16string_view text, char* out);
std::size_t ToUTF16(std::string_view text, VEKUC2Bytes* out);
std::size_t ToUTF16(std::wstring_view text, VEKUC2Bytes* out);
std::size_t ToUTF32(std::u16string_view text, wchar_t* out);

}  // namespace utf
