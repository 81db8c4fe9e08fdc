// The unicode string whose ranges run from a start to an end.
#pragma once

#include <utility>

#include "system/result.h"
#include "system/strings/unicode_string.h"

// Converts freely to and from VEKUnicodeString. The ranges of this class are [start, end), counted
// in the units the text is held in: bytes while it is multibyte text, UTF-16 units otherwise.
// Failures are kFail.
class VEKSysTSUnicodeString : public VEKUnicodeString {
 public:
  using VEKUnicodeString::VEKUnicodeString;
  VEKSysTSUnicodeString() = default;
  VEKSysTSUnicodeString(VEKUnicodeString text) : VEKUnicodeString{std::move(text)} {}

  // Null changes nothing; "" empties the string and fails.
  HRESULT Set(const char* text);

  HRESULT BuildFromNum(int value, const char* format = "%d");
  HRESULT ConvertToNum(int* value, const char* format = "%d") const;

  // Empty for an invalid range.
  VEKSysTSUnicodeString SubString(int start, int end) const;

  using VEKUnicodeString::Append;
  VEKSysTSUnicodeString& Append(const VEKSysTSUnicodeString& text, int start, int end);
  HRESULT Insert(int position, const VEKSysTSUnicodeString& text);
  HRESULT Insert(int position, const VEKSysTSUnicodeString& text, int start, int end);
  HRESULT ReplaceSubString(int start, int end, const VEKSysTSUnicodeString& replacement);

  // Replaces the first occurrence from `start` on and returns its position, or kNoPosition.
  int ReplaceSubString(const VEKSysTSUnicodeString& what, const VEKSysTSUnicodeString& replacement,
                       int start = 0);

  // `start` counts from the end: 0 finds the last occurrence.
  int SearchSubStringBackward(const VEKSysTSUnicodeString& what, int start = 0) const {
    return SearchSubString(what, start, kSearchBackward);
  }

 private:
  // It takes a length, which would be mistaken for an end here.
  using VEKUnicodeString::Remove;

  int StoredLength() const { return HoldsUTF16() ? GetLengthInChar() : GetLengthInByte(); }
  bool HasRange(int start, int end) const;
};
