#include "setupbase/json/scanner.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "setupbase/json/escapes.h"

namespace JSON {
namespace {

constexpr std::string_view kDigits = "0123456789";

constexpr std::pair<std::string_view, Token::Kind> kFixedTokens[] = {
    {",", Token::kComma},      {":", Token::kColon},       {"{", Token::kLeftBrace},
    {"}", Token::kRightBrace}, {"[", Token::kLeftBracket}, {"]", Token::kRightBracket},
    {"true", Token::kTrue},    {"false", Token::kFalse},   {"null", Token::kNull}};

bool HasAt(std::string_view text, std::size_t index, std::string_view choices) {
  return index < text.size() && choices.find(text[index]) != std::string_view::npos;
}

// Where the digits that start at `start` end; `fallback` when none start there.
std::size_t EndOfDigits(std::string_view text, std::size_t start, std::size_t fallback) {
  if (!HasAt(text, start, kDigits)) return fallback;
  return std::min(text.find_first_not_of(kDigits, start), text.size());
}

// The length of the number at the start of `text`; 0 when there is none.
std::size_t NumberLength(std::string_view text) {
  std::size_t end = EndOfDigits(text, text.starts_with('-') ? 1 : 0, 0);
  if (end == 0) return 0;
  if (HasAt(text, end, ".")) end = EndOfDigits(text, end + 1, end);
  if (HasAt(text, end, "eE")) {
    end = EndOfDigits(text, HasAt(text, end + 1, "+-") ? end + 2 : end + 1, end);
  }
  return end;
}

// Removes the first `length` bytes of `text` and gives them.
std::string_view Take(std::string_view& text, std::size_t length) {
  const std::string_view taken = text.substr(0, length);
  text.remove_prefix(taken.size());
  return taken;
}

}  // namespace

Token Scanner::Next() {
  for (; !rest_.empty(); rest_.remove_prefix(1)) {
    if (rest_.starts_with('"')) return ScanString();
    if (const std::size_t length = NumberLength(rest_)) {
      return {Token::kNumber, std::string{Take(rest_, length)}};
    }
    for (const auto& [spelling, kind] : kFixedTokens) {
      if (!rest_.starts_with(spelling)) continue;
      rest_.remove_prefix(spelling.size());
      return {kind};
    }
  }
  return {Token::kEnd};
}

Token Scanner::ScanString() {
  rest_.remove_prefix(1);
  std::string content;
  for (;;) {
    content += Take(rest_, rest_.find_first_of("\"\\"));
    if (rest_.empty()) return {Token::kUnfinishedString};
    if (rest_.starts_with('"')) break;
    if (const std::size_t length = EscapeLength(rest_)) {
      content += Take(rest_, length);
    } else {
      rest_.remove_prefix(1);
    }
  }
  rest_.remove_prefix(1);
  return {Token::kString, std::move(content)};
}

}  // namespace JSON
