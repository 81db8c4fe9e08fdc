#include "webclient/protocol/secrets.h"

#include <algorithm>

#include "webclient/base/text.h"

namespace http {
namespace {

constexpr std::size_t kNowhere = std::string::npos;

void HidePasswords(std::string& text) {
  constexpr std::string_view kSchemeEnd = "://";
  for (std::size_t at = 0; (at = text.find(kSchemeEnd, at)) != kNowhere;) {
    at += kSchemeEnd.size();
    const std::string_view authority =
        std::string_view{text}.substr(at, text.find_first_of("/?#\n", at) - at);
    const std::size_t colon = authority.find(':');
    const std::size_t at_sign = authority.rfind('@');
    if (at_sign != kNowhere && colon < at_sign)
      text.replace(at + colon + 1, at_sign - colon - 1, kHidden);
  }
}

void HideTickets(std::string& text) {
  constexpr std::string_view kParameter = "ticket=";
  for (std::size_t at = 0; (at = text.find(kParameter, at)) != kNowhere;) {
    at += kParameter.size();
    text.replace(at, text.find_first_of("&# \r\n", at) - at, kHidden);
  }
}

// What has no name is all value.
std::string HideValue(std::string_view pair) {
  return std::string{pair.substr(0, pair.find('=') + 1)} + kHidden;
}

std::string HideInHeaderLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == kNowhere) return std::string{line};
  const std::string name = ToLower(line.substr(0, colon));
  const std::string label{line.substr(0, colon + 1)};
  const std::string_view value = line.substr(colon + 1);
  if (name == "authorization" || name == "proxy-authorization") return label + ' ' + kHidden;
  if (name == "cookie") return label + HideCookieValues(value);
  if (name == "set-cookie") return label + HideSetCookieValue(value);
  return std::string{line};
}

}  // namespace

std::string HideInUrls(std::string_view text) {
  std::string hidden{text};
  HidePasswords(hidden);
  HideTickets(hidden);
  return hidden;
}

std::string HideCookieValues(std::string_view cookies) {
  std::string hidden;
  while (!cookies.empty()) {
    if (!hidden.empty()) hidden += ';';
    hidden += HideValue(TakeUntil(cookies, ';'));
  }
  return hidden;
}

std::string HideSetCookieValue(std::string_view cookie) {
  const std::size_t attributes = std::min(cookie.find(';'), cookie.size());
  return HideValue(cookie.substr(0, attributes)).append(cookie.substr(attributes));
}

std::string HideInHeaders(std::string_view block) {
  std::string hidden;
  while (!block.empty()) hidden.append(HideInHeaderLine(TakeLine(block))).append(kLineEnd);
  return HideInUrls(hidden);
}

}  // namespace http
