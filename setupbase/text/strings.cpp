#include "setupbase/text/strings.h"

#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>

namespace ZORInsString {
namespace {

constexpr int kDecimal = 10;

}  // namespace

int ToInt(const std::string& text, int fallback) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, kDecimal);
  return end != text.c_str() && std::in_range<int>(value) ? static_cast<int>(value) : fallback;
}

std::size_t ToSize_t(const std::string& text, std::size_t fallback) {
  char* end = nullptr;
  const std::size_t value = std::strtoull(text.c_str(), &end, kDecimal);
  return end != text.c_str() ? value : fallback;
}

int ReplaceAll(std::string& text, char old_char, char new_char, std::size_t start) {
  int count = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] != old_char) continue;
    text[i] = new_char;
    ++count;
  }
  return count;
}

int ReplaceAll(std::string& text, std::string_view old_text, std::string_view new_text,
               std::size_t start) {
  if (old_text.empty()) return 0;
  int count = 0;
  std::string result;
  std::size_t copied = 0;
  for (std::size_t found = text.find(old_text, start); found != std::string::npos;
       found = text.find(old_text, copied)) {
    result.append(text, copied, found - copied).append(new_text);
    copied = found + old_text.size();
    ++count;
  }
  if (count > 0) text = std::move(result.append(text, copied));
  return count;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator, bool keep_empty) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  while (true) {
    const std::size_t end = separator.empty() ? std::string_view::npos : text.find(separator);
    const std::string_view field = text.substr(0, end);
    if (keep_empty || !field.empty()) fields.emplace_back(field);
    if (end == std::string_view::npos) return fields;
    text.remove_prefix(end + separator.size());
  }
}

std::vector<std::string> Split(std::string_view text, char separator, bool keep_empty) {
  return Split(text, std::string_view{&separator, 1}, keep_empty);
}

std::string ToFixedPrecision(double value, int decimals) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

std::size_t CountCharacters(std::string_view text) {
  const auto starts_character = [](char byte) { return (byte & 0b1100'0000) != 0b1000'0000; };
  return std::ranges::count_if(text, starts_character);
}

}  // namespace ZORInsString
