// VEKUnicodeString: searching, quoting and patterns.
#include <span>
#include <vector>

#include "system/strings/text_algorithms.h"
#include "system/strings/unicode_string.h"

namespace {

using text_algorithms::Find;
using text_algorithms::FindLast;
using text_algorithms::kNowhere;
using text_algorithms::ToPosition;

constexpr std::u16string_view kApostrophe = u"'";

struct Stretch {
  std::u16string_view text;
  bool quoted;
};

// Cuts a text at its quotes, which are dropped; two in a row give a quoted quote. A text with an
// odd number of quotes is one unquoted stretch.
std::vector<Stretch> CutAtQuotes(std::u16string_view text, std::u16string_view quote) {
  std::vector<Stretch> stretches;
  text_algorithms::ForEachPiece(text, quote, [&](std::u16string_view piece) {
    const bool quoted = stretches.size() % 2 == 1;
    stretches.push_back({quoted && piece.empty() ? quote : piece, quoted});
  });
  if (stretches.back().quoted) return {{text, false}};
  return stretches;
}

// The literal texts before, between and after the wildcards of a pattern.
std::vector<std::u16string> LiteralsOf(std::u16string_view pattern, std::u16string_view wildcard,
                                       std::u16string_view quote) {
  std::vector<std::u16string> literals(1);
  for (const auto& [text, quoted] : CutAtQuotes(pattern, quote)) {
    text_algorithms::ForEachPiece(text, quoted ? u"" : wildcard, [&](std::u16string_view piece) {
      literals.back() += piece;
      literals.emplace_back();
    });
    literals.pop_back();
  }
  return literals;
}

std::size_t FindOutsideQuotes(std::u16string_view text, std::u16string_view what) {
  std::size_t found = Find(text, what);
  for (std::size_t open = text.find(kApostrophe); found != kNowhere && open < found;) {
    const std::size_t close = text.find(kApostrophe, open + 1);
    if (close == kNowhere) return kNowhere;
    if (found <= close) found = Find(text, what, close + 1);
    open = text.find(kApostrophe, close + 1);
  }
  return found;
}

std::size_t FindLastOutsideQuotes(std::u16string_view text, std::u16string_view what) {
  std::size_t found = FindLast(text, what);
  while (found != kNowhere) {
    const std::size_t close = text.rfind(kApostrophe);
    if (close == kNowhere || close <= found) break;
    const std::size_t open = text.rfind(kApostrophe, close - 1);
    if (open == kNowhere) return kNowhere;
    text = text.substr(0, open);
    if (found + what.size() > open) found = FindLast(text, what);
  }
  return found;
}

}  // namespace

int VEKUnicodeString::SearchSubString(const VEKUnicodeString& what, int start,
                                      VEKSearchMode mode) const {
  const std::u16string_view text = AsUTF16();
  if (start < 0 || start >= GetLengthInChar() || what.AsUTF16().empty()) return kNoPosition;
  return ToPosition(mode == kSearchBackward
                        ? FindLast(text.substr(0, text.size() - start), what.AsUTF16())
                        : Find(text, what.AsUTF16(), start));
}

int VEKUnicodeString::SearchOutsideQuotes(const VEKUnicodeString& what, VEKSearchMode mode) const {
  if (what.AsUTF16().empty()) return kNoPosition;
  const auto find = mode == kSearchBackward ? FindLastOutsideQuotes : FindOutsideQuotes;
  return ToPosition(find(AsUTF16(), what.AsUTF16()));
}

bool VEKUnicodeString::IsSubStringAt(int position, const VEKUnicodeString& what) const {
  return position >= 0 && position <= GetLengthInChar() &&
         AsUTF16().substr(position).starts_with(what.AsUTF16());
}

VEKUnicodeString VEKUnicodeString::Unquote() const {
  std::u16string result;
  for (const Stretch& stretch : CutAtQuotes(AsUTF16(), kApostrophe)) result += stretch.text;
  return result.size() == AsUTF16().size() ? *this : FromUTF16(result);
}

bool VEKUnicodeString::MatchPattern(const VEKUnicodeString& pattern, const VEKUnicodeChar& wildcard,
                                    const VEKUnicodeChar& quote) const {
  const auto literals = LiteralsOf(pattern.AsUTF16(), wildcard.ToUTF16(), quote.ToUTF16());
  std::u16string_view text = AsUTF16();
  if (literals.size() == 1) return text == literals.front();
  if (!text.starts_with(literals.front())) return false;
  // The earliest place for each literal leaves the most room for the rest: no need to backtrack.
  for (const std::u16string_view literal : std::span{literals}.first(literals.size() - 1)) {
    const std::size_t found = Find(text, literal);
    if (found == kNowhere) return false;
    text.remove_prefix(found + literal.size());
  }
  return text.ends_with(literals.back());
}
