#include "system/strings/token.h"

#include <algorithm>

VEKUnicodeString VEKToken::GetNextToken(const VEKUnicodeString& separators, unsigned char* found) {
  const std::u16string_view text = text_.AsUTF16();
  const std::u16string_view stops = separators.AsUTF16();
  if (!keeps_empty_tokens_)
    position_ = std::min(text.find_first_not_of(stops, position_), text.size());
  const bool has_token = position_ < text.size();
  if (found) *found = has_token;
  if (!has_token) return {};

  const std::size_t start = position_ + (stops.find(text[position_]) != stops.npos);
  position_ = std::min(text.find_first_of(stops, start), text.size());
  return VEKUnicodeString::FromUTF16(text.substr(start, position_ - start));
}

VEKUnicodeString VEKToken::GetNextToken(unsigned char* found) {
  return GetNextToken(VEKUnicodeString{u" \t\n"}, found);
}
