// The regular expressions that a media gives for the values of its variables.
#pragma once

#include <optional>
#include <string>

// Whether the whole of `text` matches `pattern`, read as ECMAScript where "." takes no line feed
// and "^" and "$" mean the ends of the whole text. Throws std::exception for a pattern that does
// not compile, or that is too much work for this text.
bool MatchesPattern(const std::string& text, const std::string& pattern);

// Why `pattern` does not compile as MatchesPattern reads it; nothing when it does.
std::optional<std::string> FindPatternFault(const std::string& pattern);
