#include "setupbase/text/java_properties.h"

#include <cstddef>

namespace ZORInsJavaProperties {
namespace {

// Each character of the first text is written as a backslash and its counterpart in the second.
constexpr std::string_view kPlain = "\t\n\f\r!#:=\\";
constexpr std::string_view kEscaped = "tnfr!#:=\\";

}  // namespace

std::string saveConvert(std::string_view text, bool escape_every_space) {
  std::string result;
  for (const char c : text) {
    if (const std::size_t index = kPlain.find(c); index != std::string_view::npos) {
      result += {'\\', kEscaped[index]};
    } else if (c == ' ' && (escape_every_space || result.empty())) {
      result += "\\ ";
    } else {
      result += c;
    }
  }
  return result;
}

std::string loadConvert(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      result += text[i];
    } else if (++i < text.size()) {
      const std::size_t index = kEscaped.find(text[i]);
      result += index != std::string_view::npos ? kPlain[index] : text[i];
    }
  }
  return result;
}

}  // namespace ZORInsJavaProperties
