// Tolerant number conversions, replacing and splitting, all on bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ZORInsString {

// The decimal number at the start of `text` (" 42abc" is 42), or `fallback` when there is none.
// ToInt also falls back when the number does not fit; ToSize_t wraps a negative one.
int ToInt(const std::string& text, int fallback);
std::size_t ToSize_t(const std::string& text, std::size_t fallback);

// Replace from `start` on and return how often. Inserted text is not searched again, and an empty
// `old_text` is found nowhere.
int ReplaceAll(std::string& text, char old_char, char new_char, std::size_t start = 0);
int ReplaceAll(std::string& text, std::string_view old_text, std::string_view new_text,
               std::size_t start = 0);

// An empty text has no fields, even with `keep_empty`. An empty separator is found nowhere.
std::vector<std::string> Split(std::string_view text, std::string_view separator, bool keep_empty);
std::vector<std::string> Split(std::string_view text, char separator, bool keep_empty);

// As printf's "%.*f", with a decimal point whatever the locale.
std::string ToFixedPrecision(double value, int decimals);

// The length of UTF-8 text in characters rather than bytes.
std::size_t CountCharacters(std::string_view text);

}  // namespace ZORInsString
