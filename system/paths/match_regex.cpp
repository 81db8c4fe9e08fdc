#include <regex>

#include "system/paths/match.h"

namespace {

template <typename Char>
bool MatchesWhole(const Char* pattern, const Char* text, bool ignore_case) {
  if (!pattern || !text) return false;
  using Regex = std::basic_regex<Char>;
  const auto flags = ignore_case ? Regex::ECMAScript | Regex::icase : Regex::ECMAScript;
  // The usual matcher recurses for each character and overflows the stack on a long text, so it is
  // left to the expressions that the polynomial one refuses: those with back-references.
  for (const auto attempt : {flags | std::regex_constants::__polynomial, flags}) {
    try {
      return std::regex_match(text, Regex{pattern, attempt});
    } catch (const std::regex_error& error) {
      if (error.code() != std::regex_constants::error_complexity) break;
    }
  }
  return false;
}

}  // namespace

bool ZORSysMatchRegex(const char* pattern, const char* text, bool ignore_case) {
  return MatchesWhole(pattern, text, ignore_case);
}

bool ZORSysMatchRegex(const wchar_t* pattern, const wchar_t* text, bool ignore_case) {
  return MatchesWhole(pattern, text, ignore_case);
}
