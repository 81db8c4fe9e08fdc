// A tokenizer over a unicode string.
#pragma once

#include <cstddef>
#include <utility>

#include "system/strings/unicode_string.h"

class VEKToken {
 public:
  // With kKeepEmptyTokens each separator after the start of the text is followed by a token, be it
  // empty; a leading separator is merely passed over.
  enum Mode { kSkipEmptyTokens = 0, kKeepEmptyTokens = 1 };

  explicit VEKToken(VEKUnicodeString text, int mode = kSkipEmptyTokens)
      : text_{std::move(text)}, keeps_empty_tokens_{mode != kSkipEmptyTokens} {}

  // Each UTF-16 unit of `separators` is one. At the end the token is empty and `found` receives 0.
  VEKUnicodeString GetNextToken(const VEKUnicodeString& separators, unsigned char* found = nullptr);
  // Separates at blanks, tabs and line feeds.
  VEKUnicodeString GetNextToken(unsigned char* found = nullptr);

  void Reset() { position_ = 0; }

 private:
  VEKUnicodeString text_;
  std::size_t position_ = 0;
  bool keeps_empty_tokens_;
};
