// ASCII text as the protocol treats it, whatever the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Lower-cases one ASCII letter in place.
void ZORSysArchCharLower(char* character);

namespace http {

inline constexpr std::string_view kLineEnd = "\r\n";

constexpr bool IsControl(char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7F'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
constexpr const char* TextOr(const char* text, const char* fallback) {
  return text ? text : fallback;
}

bool HasControl(std::string_view text);
// Not empty, and without blanks or control bytes: fit to stand alone in a request line.
bool IsWord(std::string_view text);
bool EqualsIgnoringCase(std::string_view left, std::string_view right);
std::string ToLower(std::string_view text);
std::string_view TrimBlanks(std::string_view text);
std::string WithFinalSlash(std::string text);

// Removes from `text` what precedes the first `separator`, and the separator; returns the former.
std::string_view TakeUntil(std::string_view& text, char separator);
// The same for a line, which ends at LF or CR LF.
std::string_view TakeLine(std::string_view& text);
// What follows the first `marker`.
std::optional<std::string_view> TextAfter(std::string_view text, std::string_view marker);

// Digits and nothing else, within 64 bits.
std::optional<std::uint64_t> ParseUnsigned(std::string_view digits, int base = 10);

// A terminated copy for a caller, who releases it with delete[].
char* NewText(std::string_view text);

}  // namespace http
