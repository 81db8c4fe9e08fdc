#include "engine/core/pattern.h"

#include <algorithm>
#include <boost/regex.hpp>
#include <cstddef>

namespace {

constexpr auto kSyntax = boost::regex::ECMAScript | boost::regex::no_mod_s | boost::regex::no_mod_m;

}  // namespace

bool MatchesPattern(const std::string& text, const std::string& pattern) {
  return boost::regex_match(text, boost::regex{pattern, kSyntax});
}

std::optional<std::string> FindPatternFault(const std::string& pattern) {
  try {
    boost::regex{pattern, kSyntax};
    return std::nullopt;
  } catch (const boost::regex_error& error) {
    // What follows shows the pattern again, with a mark where the reading stopped.
    std::string reason = error.what();
    reason.erase(std::min(reason.find("  The error occurred"), reason.size()));
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    const auto read = std::min(
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(error.position(), 0)), pattern.size());
    return reason + " (the reading stopped after \"" + pattern.substr(0, read) + "\")";
  }
}
