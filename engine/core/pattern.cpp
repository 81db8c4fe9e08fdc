#include "engine/core/pattern.h"

#include <boost/regex.hpp>

namespace {

constexpr auto kSyntax = boost::regex::ECMAScript | boost::regex::no_mod_s | boost::regex::no_mod_m;

}  // namespace

bool MatchesPattern(const std::string& text, const std::string& pattern) {
  return boost::regex_match(text, boost::regex{pattern, kSyntax});
}

bool IsSoundPattern(const std::string& pattern) {
  try {
    boost::regex{pattern, kSyntax};
    return true;
  } catch (const boost::regex_error&) {
    return false;
  }
}
