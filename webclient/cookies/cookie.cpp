#include "webclient/cookies/cookie.h"

#include <ctime>
#include <optional>

#include "webclient/base/text.h"
#include "webclient/protocol/url.h"

namespace {

// The value of the first "name=value" attribute of that name.
std::optional<std::string_view> Attribute(std::string_view line, std::string_view name) {
  http::TakeUntil(line, ';');
  while (!line.empty()) {
    std::string_view attribute = http::TakeUntil(line, ';');
    if (http::Contains(attribute, "=") &&
        http::EqualsIgnoringCase(http::TrimBlanks(http::TakeUntil(attribute, '=')), name))
      return http::TrimBlanks(attribute);
  }
  return std::nullopt;
}

bool HasProperty(std::string_view line, std::string_view word) {
  while (!line.empty()) {
    if (http::EqualsIgnoringCase(http::TrimBlanks(http::TakeUntil(line, ';')), word)) return true;
  }
  return false;
}

// Reads "01 Jan 2026 00:00:00" by position, whatever the separators.
std::optional<std::time_t> ParseDate(std::string_view text) {
  constexpr std::string_view kLayout = "dd mmm yyyy HH MM SS";
  constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  constexpr std::size_t kMonthLength = 3;
  constexpr int kFirstYear = 1900;
  if (text.size() < kLayout.size()) return std::nullopt;
  const auto field = [&](std::string_view name) {
    return text.substr(kLayout.find(name), name.size());
  };
  bool is_valid = true;
  const auto number = [&](std::string_view name) {
    const std::optional<std::uint64_t> value = http::ParseUnsigned(field(name));
    is_valid = is_valid && value;
    return static_cast<int>(value.value_or(0));
  };

  const std::size_t month = kMonths.find(field("mmm"));
  std::tm time{};
  time.tm_mday = number("dd");
  time.tm_mon = static_cast<int>(month / kMonthLength);
  time.tm_year = number("yyyy") - kFirstYear;
  time.tm_hour = number("HH");
  time.tm_min = number("MM");
  time.tm_sec = number("SS");
  if (!is_valid || month == std::string_view::npos) return std::nullopt;
  return timegm(&time);
}

bool HasExpired(std::string_view line) {
  std::string date{Attribute(line, "expires").value_or("")};
  std::erase(date, '"');
  return IsCookieTimeExpired(date.c_str()) < 0;
}

}  // namespace

bool ZORHttpCookie::Compare(const ZORHttpCookie& left, const ZORHttpCookie& right) {
  return left.domain == right.domain && left.path == right.path && left.name == right.name;
}

std::string_view ZORHttpCookie::Scope() const {
  return std::string_view{domain}.substr(domain.starts_with('.') ? 1 : 0);
}

HRESULT GetCookiePropertie(const char* line, const char* word) {
  if (!line || !word) return kInvalidArgument;
  return HasProperty(line, word) ? kOk : kFalse;
}

long IsCookieTimeExpired(const char* date) {
  constexpr std::size_t kShortestDate = 28;
  constexpr std::size_t kWeekdayLength = 3;
  std::string_view text = http::TextOr(date, "");
  if (text.size() < kShortestDate) return 0;
  text.remove_prefix(kWeekdayLength);
  while (text.starts_with(' ') || text.starts_with(',')) text.remove_prefix(1);
  const std::optional<std::time_t> time = ParseDate(text);
  return time ? *time - std::time(nullptr) : 0;
}

HRESULT ZORArchCookieToLower(char* cookie) {
  if (!cookie) return kFail;
  bool is_in_name = false;
  for (; *cookie != '\0' && !(cookie[0] == '\r' && cookie[1] == '\n'); ++cookie) {
    if (*cookie == ';' || *cookie == '=') is_in_name = *cookie == ';';
    if (is_in_name) ZORSysArchCharLower(cookie);
  }
  return kOk;
}

HRESULT DomainTolower(char* domain) {
  for (; domain && *domain != '\0'; ++domain) ZORSysArchCharLower(domain);
  return kOk;
}

namespace http {

const char* ParseCookie(std::string_view line, const UrlParts& origin, ZORHttpCookie& cookie) {
  constexpr std::size_t kLongestVersion = 7;
  std::string_view pair = line.substr(0, line.find(';'));
  if (!Contains(line, "=")) return "GetCookieAttr";
  if (Attribute(line, "version").value_or("").size() > kLongestVersion)
    return "GetCookieAttr version";
  cookie.name = TrimBlanks(TakeUntil(pair, '='));
  cookie.value = TrimBlanks(pair);

  const std::string_view path = Attribute(line, "path").value_or("");
  const std::string_view folder = origin.path.substr(0, origin.path.rfind('/') + 1);
  cookie.path = WithFinalSlash(std::string{path.empty() ? folder : path});

  const std::string_view domain = Attribute(line, "domain").value_or("");
  cookie.host_only = domain.empty();
  cookie.domain = ToLower(cookie.host_only ? origin.host : domain);
  cookie.secure = HasProperty(line, "secure");
  cookie.is_removal = cookie.value.empty() || HasExpired(line) || HasProperty(line, "delete");
  return nullptr;
}

bool MaySetCookie(std::string_view host, const ZORHttpCookie& cookie) {
  const std::string name = ToLower(host);
  const std::string scope{cookie.Scope()};
  if (name == scope) return true;
  const bool has_two_labels = Contains(scope.substr(0, scope.size() - 1), ".");
  return has_two_labels && name.ends_with('.' + scope) && !IsIpAddress(name);
}

}  // namespace http
