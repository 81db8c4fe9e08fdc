#include "webclient/base/text.h"

#include <algorithm>
#include <charconv>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void ZORSysArchCharLower(char* character) { *character = Lower(*character); }

namespace http {

bool HasControl(std::string_view text) { return std::ranges::any_of(text, IsControl); }

bool IsWord(std::string_view text) {
  return !text.empty() && !HasControl(text) && !Contains(text, " ");
}

bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, {}, Lower, Lower);
}

std::string ToLower(std::string_view text) {
  std::string lower{text};
  std::ranges::transform(lower, lower.begin(), Lower);
  return lower;
}

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
  return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

std::string WithFinalSlash(std::string text) {
  if (!text.ends_with('/')) text += '/';
  return text;
}

std::string_view TakeUntil(std::string_view& text, char separator) {
  const std::string_view taken = text.substr(0, text.find(separator));
  text.remove_prefix(std::min(taken.size() + 1, text.size()));
  return taken;
}

std::string_view TakeLine(std::string_view& text) {
  std::string_view line = TakeUntil(text, '\n');
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::optional<std::string_view> TextAfter(std::string_view text, std::string_view marker) {
  const std::size_t position = text.find(marker);
  if (position == std::string_view::npos) return std::nullopt;
  return text.substr(position + marker.size());
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view digits, int base) {
  std::uint64_t number = 0;
  const char* const end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, number, base);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return number;
}

char* NewText(std::string_view text) {
  char* const copy = new char[text.size() + 1];
  *std::ranges::copy(text, copy).out = '\0';
  return copy;
}

}  // namespace http
