#include "engine/core/pattern.h"

#include <algorithm>
#include <boost/regex.hpp>
#include <cstddef>
#include <optional>
#include <string>

namespace {

constexpr auto kSyntax = boost::regex::ECMAScript | boost::regex::no_mod_s | boost::regex::no_mod_m;

// Where a set of characters opens that no "]" closes, if one does. The regex library reads such a
// pattern to its end and then names a closing ")" that is not there.
std::optional<std::size_t> FindUnclosedSet(const std::string& pattern) {
  std::optional<std::size_t> open;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const char symbol = pattern[at];
    if (symbol == '\\') {
      ++at;
    } else if (!open && symbol == '[') {
      open = at;
      // A "]" first in the set, after a "^" or not, is one of its characters.
      if (at + 1 < pattern.size() && pattern[at + 1] == '^') ++at;
      if (at + 1 < pattern.size() && pattern[at + 1] == ']') ++at;
    } else if (open && symbol == '[' && at + 1 < pattern.size() &&
               (pattern[at + 1] == ':' || pattern[at + 1] == '.' || pattern[at + 1] == '=')) {
      // A class such as [:alpha:] ends at its own ":]".
      const std::size_t end = pattern.find(std::string{pattern[at + 1]} + ']', at + 2);
      if (end == std::string::npos) return open;
      at = end + 1;
    } else if (open && symbol == ']') {
      open.reset();
    }
  }
  return open;
}

}  // namespace

bool MatchesPattern(const std::string& text, const std::string& pattern) {
  return boost::regex_match(text, boost::regex{pattern, kSyntax});
}

std::optional<std::string> FindPatternFault(const std::string& pattern) {
  try {
    boost::regex{pattern, kSyntax};
    return std::nullopt;
  } catch (const boost::regex_error& error) {
    if (const auto set = FindUnclosedSet(pattern)) {
      return "the \"[\" at offset " + std::to_string(*set) +
             " opens a set of characters that no \"]\" closes";
    }
    // What follows shows the pattern again, with a mark where the reading stopped.
    std::string reason = error.what();
    reason.erase(std::min(reason.find("  The error occurred"), reason.size()));
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    const auto read = std::min(
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(error.position(), 0)), pattern.size());
    return reason + " (the reading stopped after \"" + pattern.substr(0, read) + "\")";
  }
}
