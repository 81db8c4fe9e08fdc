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

#include "system/nls/code_page.h"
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

// Visits the pieces around the occurrences of `separator` that `find` gives, as Find would from 0;
// an empty one does not occur.
template <typename View, typename Visit, typename FindFirst>
void ForEachPiece(View text, View separator, Visit visit, FindFirst find) {
  for (std::size_t end; !separator.empty() && (end = find(text, separator)) != kNowhere;) {
    visit(text.substr(0, end));
    text.remove_prefix(end + separator.size());
  }
  visit(text);
}

template <typename View, typename Visit>
void ForEachPiece(View text, View separator, Visit visit) {
  ForEachPiece(text, separator, visit, [](View whole, View what) { return Find(whole, what); });
}

// Where UTF-16 text is cut into characters.
inline std::size_t CharacterSize(std::u16string_view text) { return utf::ReadUTF16(text).size; }

// Cuts multibyte text of the process code page into characters, or simply into bytes where that
// comes to the same for searching.
class MultiByteCharacters {
 public:
  MultiByteCharacters()
      : page_{ZORSysCodePage::GetEnvConverter()}, is_by_bytes_{page_.IsSearchableByBytes()} {}

  bool IsByBytes() const { return is_by_bytes_; }
  std::size_t operator()(std::string_view text) const {
    return is_by_bytes_ ? 1 : page_.CharacterSize(text);
  }

 private:
  const ZORSysCodePage& page_;
  bool is_by_bytes_;
};

// As Find from 0, for an occurrence that neither starts nor ends inside a character as `size_of`
// cuts them.
template <typename View, typename SizeOf>
std::size_t FindWhole(View text, View what, SizeOf size_of) {
  for (std::size_t at = 0, found; (found = Find(text, what, at)) != kNowhere;) {
    while (at < found) at += size_of(text.substr(at));
    if (at != found) continue;
    std::size_t end = at;
    while (end < found + what.size()) end += size_of(text.substr(end));
    if (end == found + what.size()) return found;
    at += size_of(text.substr(at));
  }
  return kNowhere;
}

template <typename Unit, typename SizeOf>
std::basic_string<Unit> Strip(std::basic_string_view<Unit> text, VEKStripMode mode,
                              std::basic_string_view<Unit> character, SizeOf size_of) {
  std::basic_string<Unit> kept;
  std::size_t begin = 0;  // Behind the leading characters that go.
  std::size_t end = 0;    // Behind the last character that stays.
  bool is_leading = mode & kStripLeading;
  for (std::size_t at = 0; at < text.size();) {
    const auto next = text.substr(at, size_of(text.substr(at)));
    at += next.size();
    const bool goes = next == character;
    if (mode == kStripAll) {
      if (!goes) kept += next;
    } else if (is_leading && goes) {
      begin = at;
    } else if (!(mode & kStripTrailing)) {
      end = text.size();
      break;
    } else {
      is_leading = false;
      if (!goes) end = at;
    }
  }
  if (mode == kStripAll) return kept;
  return std::basic_string<Unit>{text.substr(begin, std::max(begin, end) - begin)};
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
