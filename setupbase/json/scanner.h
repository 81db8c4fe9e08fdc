// Cuts JSON text into tokens.
#pragma once

#include <string>
#include <string_view>

namespace JSON {

struct Token {
  enum Kind {
    kEnd,
    kLeftBrace,
    kRightBrace,
    kLeftBracket,
    kRightBracket,
    kTrue,
    kFalse,
    kNull,
    kComma,
    kColon,
    kNumber,
    kString,
    kUnfinishedString,
  };

  Kind kind = kEnd;
  std::string text{};  // A number as written, or a string's content with its escapes undecoded.
};

class Scanner {
 public:
  // `text` must outlive the scanner.
  explicit Scanner(std::string_view text) : rest_(text) {}

  // Skips every byte that starts no token, and in a string every backslash that starts no escape.
  Token Next();

 private:
  Token ScanString();

  std::string_view rest_;
};

}  // namespace JSON
