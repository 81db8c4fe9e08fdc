// Makes protocol texts fit for a trace or the screen.
#pragma once

#include <string>
#include <string_view>

namespace http {

inline constexpr char kHidden[] = "********";

// In any text: the passwords of URLs, and the values of "ticket=" parameters.
std::string HideInUrls(std::string_view text);
// Every value of "name=value; name=value".
std::string HideCookieValues(std::string_view cookies);
// The value in "name=value; attribute=...".
std::string HideSetCookieValue(std::string_view cookie);
// All of the above, and credentials, in the head of a request or a response.
std::string HideInHeaders(std::string_view block);

}  // namespace http
