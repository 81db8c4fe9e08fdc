#include "system/json/escapes.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "system/strings/unicode_string.h"

namespace {

// Each character of the first text is written as a backslash and its fellow in the second.
constexpr std::u16string_view kEscapedCharacters = u"\b\t\n\f\r\"/\\";
constexpr std::u16string_view kEscapeLetters = u"btnfr\"/\\";
constexpr std::u16string_view kHexDigits = u"0123456789abcdef";
constexpr std::size_t kUnitDigits = 4;

template <typename Char>
std::basic_string<Char> Escaped(std::basic_string_view<Char> text) {
  std::basic_string<Char> escaped;
  const auto append = [&](auto... units) { ((escaped += static_cast<Char>(units)), ...); };
  for (const std::make_unsigned_t<Char> unit : text) {
    if (const std::size_t at = kEscapedCharacters.find(unit); at != text.npos) {
      append('\\', kEscapeLetters[at]);
    } else if (unit < ' ') {
      append('\\', 'u', '0', '0', kHexDigits[unit / 16], kHexDigits[unit % 16]);
    } else {
      append(unit);
    }
  }
  return escaped;
}

std::optional<char16_t> ParseUnit(std::u16string_view digits) {
  char16_t unit = 0;
  for (const char16_t digit : digits) {
    const std::size_t value =
        kHexDigits.find(digit >= 'A' && digit <= 'F' ? digit - 'A' + 'a' : digit);
    if (value == digits.npos) return std::nullopt;
    unit = static_cast<char16_t>(unit * 16 + value);
  }
  return unit;
}

// Takes one character or one escape off a text that is not empty.
std::optional<char16_t> TakeUnit(std::u16string_view& text) {
  const auto take = [&](std::size_t units) {
    const std::u16string_view taken = text.substr(0, units);
    text.remove_prefix(units);
    return taken;
  };
  if (const char16_t first = take(1).front(); first != '\\') return first;
  if (text.empty()) return std::nullopt;
  const char16_t letter = take(1).front();
  if (letter == 'u') return text.size() < kUnitDigits ? letter : ParseUnit(take(kUnitDigits));
  const std::size_t at = kEscapeLetters.find(letter);
  return at == text.npos ? std::nullopt : std::optional{kEscapedCharacters[at]};
}

}  // namespace

VEKUnicodeString ZORSysJSONEscape(const VEKUnicodeString& text) {
  return VEKUnicodeString::FromUTF16(Escaped(text.AsUTF16()));
}

HRESULT ZORSysJSONEscape(const char* text, std::size_t size, char** escaped,
                         std::size_t* escaped_size) {
  if (!escaped || (!text && size > 0)) return kInvalidArgument;
  const std::string result = Escaped(std::string_view{text, size});
  *escaped = new char[result.size() + 1];
  std::copy_n(result.c_str(), result.size() + 1, *escaped);
  if (escaped_size) *escaped_size = result.size();
  return kOk;
}

HRESULT ZORSysJSONUnescape(const VEKUnicodeString& text, VEKUnicodeString& plain) {
  std::u16string units;
  std::optional<char16_t> unit = u'\0';
  for (std::u16string_view rest = text.AsUTF16(); !rest.empty() && (unit = TakeUnit(rest));) {
    units += *unit;
  }
  plain = VEKUnicodeString::FromUTF16(units);
  return unit ? kOk : kUnexpected;
}
