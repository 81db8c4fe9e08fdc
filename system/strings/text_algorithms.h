// What the string classes do alike on bytes and on UTF-16 units, each in linear time.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <istream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "system/strings/unicode_string.h"

namespace text_algorithms {

inline constexpr std::size_t kNowhere = std::string_view::npos;

// Up to this length, trying every position is both quickest and good enough in the worst case.
inline constexpr std::size_t kShortPattern = 32;

inline int ToPosition(std::size_t index) {
  return index == kNowhere ? VEKUnicodeString::kNoPosition : static_cast<int>(index);
}

inline bool IsRangeInside(int start, int length, std::size_t size) {
  return start >= 0 && length >= 0 && std::size_t{0} + start + length <= size;
}

// The count of units up to just behind the first occurrence of `what` in `text`, by Knuth, Morris
// and Pratt. Each argument is a pair of random-access iterators, so that a search can run
// backwards.
template <std::random_access_iterator Iterator>
std::size_t FindEnd(Iterator text, Iterator text_end, Iterator what, Iterator what_end) {
  const auto text_size = static_cast<std::size_t>(text_end - text);
  const auto what_size = static_cast<std::size_t>(what_end - what);
  if (what_size > text_size) return kNowhere;
  std::vector<std::size_t> border(what_size);
  const auto extend = [&](std::size_t matched, auto unit) {
    while (matched > 0 && what[matched] != unit) matched = border[matched - 1];
    return matched + (what[matched] == unit);
  };
  for (std::size_t i = 1; i < what_size; ++i) border[i] = extend(border[i - 1], what[i]);
  for (std::size_t i = 0, matched = 0; i < text_size; ++i) {
    matched = extend(matched, text[i]);
    if (matched == what_size) return i + 1;
  }
  return kNowhere;
}

// As View::find.
template <typename View>
std::size_t Find(View text, View what, std::size_t start = 0) {
  if (what.size() <= kShortPattern || start > text.size()) return text.find(what, start);
  const View rest = text.substr(start);
  const std::size_t end = FindEnd(rest.begin(), rest.end(), what.begin(), what.end());
  return end == kNowhere ? kNowhere : start + end - what.size();
}

// As View::rfind.
template <typename View>
std::size_t FindLast(View text, View what) {
  if (what.size() <= kShortPattern) return text.rfind(what);
  const std::size_t end = FindEnd(text.rbegin(), text.rend(), what.rbegin(), what.rend());
  return end == kNowhere ? kNowhere : text.size() - end;
}

// Visits the pieces around the occurrences of `separator`; an empty one does not occur.
template <typename View, typename Visit>
void ForEachPiece(View text, View separator, Visit visit) {
  for (std::size_t end; !separator.empty() && (end = Find(text, separator)) != kNowhere;) {
    visit(text.substr(0, end));
    text.remove_prefix(end + separator.size());
  }
  visit(text);
}

inline std::string_view FirstCharacter(std::string_view text) { return text.substr(0, 1); }
inline std::string_view LastCharacter(std::string_view text) {
  return text.substr(text.size() - 1);
}
inline std::u16string_view FirstCharacter(std::u16string_view text) {
  return text.substr(0, utf::ReadUTF16(text).size);
}
inline std::u16string_view LastCharacter(std::u16string_view text) {
  const bool is_pair = text.size() >= 2 && FirstCharacter(text.substr(text.size() - 2)).size() == 2;
  return text.substr(text.size() - (is_pair ? 2 : 1));
}

template <typename Unit>
std::basic_string<Unit> Strip(std::basic_string_view<Unit> text, VEKStripMode mode,
                              std::basic_string_view<Unit> character) {
  if (mode == kStripAll) {
    std::basic_string<Unit> kept;
    while (!text.empty()) {
      const auto next = FirstCharacter(text);
      if (next != character) kept += next;
      text.remove_prefix(next.size());
    }
    return kept;
  }
  while ((mode & kStripLeading) && !text.empty() && FirstCharacter(text) == character)
    text.remove_prefix(character.size());
  while ((mode & kStripTrailing) && !text.empty() && LastCharacter(text) == character)
    text.remove_suffix(character.size());
  return std::basic_string<Unit>{text};
}

enum class EmptyLine { kIsRead, kFailsStream };

// Hands the next line to `append` in terminated chunks, and consumes its line feed.
template <typename Append>
void ReadLine(std::istream& stream, bool skip_white_space, EmptyLine empty_line, Append append) {
  while (skip_white_space && std::isspace(stream.peek())) stream.ignore();
  if (empty_line == EmptyLine::kIsRead && stream.peek() == '\n') {
    stream.ignore();
    return;
  }
  for (char chunk[80]; stream.get(chunk, sizeof chunk);) {
    append(chunk);
    if (stream.get() == '\n' || !stream) return;
    stream.unget();
  }
}

}  // namespace text_algorithms
