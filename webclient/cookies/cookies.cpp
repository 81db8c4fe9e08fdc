#include "webclient/cookies/cookies.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "system/strings/unicode_string.h"
#include "webclient/base/process.h"
#include "webclient/base/text.h"
#include "webclient/base/trace.h"
#include "webclient/cookies/cookie_cache.h"
#include "webclient/login/session.h"
#include "webclient/protocol/secrets.h"
#include "webclient/protocol/url.h"
#include "webclient/results.h"

using http::kHidden;

namespace {

constexpr char kChannel[] = "COOKIE";
constexpr char kSetting[] = "VEKHttpCookie->VEKSysSetCookie";
constexpr char kGetting[] = "VEKHttpCookie->VEKSysGetCookie";
constexpr std::string_view kHeaderStart = "Cookie: ";

bool IsSecure(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("wss://");
}

bool HasCookieScheme(std::string_view url) {
  return IsSecure(url) || url.starts_with("http://") || url.starts_with("ws://");
}

std::string_view TakeCookieLine(std::string_view& text) {
  std::string_view line = text.substr(0, text.find(http::kLineEnd));
  text.remove_prefix(std::min(line.size() + http::kLineEnd.size(), text.size()));
  if (const std::size_t prefix = line.find(kHeaderStart); prefix < line.find('='))
    line.remove_prefix(prefix + kHeaderStart.size());
  return line;
}

HRESULT StoreLine(std::string_view line, const http::UrlParts& origin, const http::Trace& trace) {
  ZORHttpCookie cookie;
  if (const char* const flaw = http::ParseCookie(line, origin, cookie))
    return ZORArchReturnHR(trace, kSetting, flaw, kFail);
  if (cookie.secure && !IsSecure(origin.scheme)) {
    return ZORArchReturnHR(trace, kSetting, "Trying to insert secure cookie on non secured URL",
                           kFail);
  }
  const bool is_acceptable = !http::HasControl(cookie.name + cookie.value + cookie.path) &&
                             http::MaySetCookie(origin.host, cookie);
  if (is_acceptable && ZORHTTPGetVEKCookieCache().Store(cookie))
    trace.Info("\tVEKSysSetCookie cookie=<%s> Deleted", http::HideSetCookieValue(line).c_str());
  return kOk;
}

void TraceLines(std::string_view text, const http::Trace& trace) {
  while (trace && !text.empty()) {
    trace.Info("\tVEKSysSetCookie value=<%s>",
               http::HideSetCookieValue(http::TakeLine(text)).c_str());
  }
}

std::vector<ZORHttpCookie> SelectCookies(const http::UrlParts& url, const char* name,
                                         const http::Trace& trace) {
  const std::string path = http::WithFinalSlash(std::string{url.path});
  std::vector<ZORHttpCookie> selected;
  for (ZORHttpCookie& cookie : ZORHTTPGetVEKCookieCache().CookiesOfHost(url.host)) {
    trace.Info("\tVEKSysGetCookie Found with same key cookie name=<%s>, cookie value=<%s>",
               cookie.name.c_str(), kHidden);
    if ((cookie.secure && !IsSecure(url.scheme)) || !path.starts_with(cookie.path) ||
        (name && cookie.name != name))
      continue;
    trace.Info("\tVEKSysGetCookie add to output cookie name=<%s>, cookie value=<%s>",
               cookie.name.c_str(), kHidden);
    selected.push_back(std::move(cookie));
  }
  return selected;
}

std::string LayOut(const std::vector<ZORHttpCookie>& cookies, unsigned flags, bool hides_values) {
  std::string text{flags & http::kCookieHeader ? kHeaderStart : ""};
  for (const ZORHttpCookie& cookie : cookies) {
    if (&cookie != &cookies.front()) text += flags & http::kCookieLines ? "\r\nCookie: " : "; ";
    text += cookie.name + '=' + (hides_values ? kHidden : cookie.value);
    if (!(flags & http::kCookieHeader)) text += "; Path=" + cookie.path;
  }
  if (flags != 0) text += http::kLineEnd;
  return text;
}

}  // namespace

HRESULT ZORSysSetCookie(const char* url, const char* text, int flags) {
  constexpr int kSourceBits = 3;
  const http::Trace trace{kChannel};
  trace.Info("%s", kSetting);
  if (trace)
    trace.Info("\tVEKSysSetCookie url=<%s>", http::HideInUrls(http::TextOr(url, "NULL")).c_str());
  if (!url || !text) return ZORArchReturnHR(trace, kSetting, "INVALIDARG", kInvalidArgument);
  TraceLines(text, trace);
  if (!HasCookieScheme(url)) return ZORArchReturnHR(trace, kSetting, "No Protocol", kFail);

  const bool plants_ticket =
      !(flags & kSourceBits) && http::Contains(text, std::string{http::kTicketCookie} + '=');
  if (plants_ticket && VEKSysIsProtectedCookie(url, text)) {
    trace.Info("\tVEKSysSetCookie Protected");
    return kOk;
  }

  http::UrlParts origin;
  const HRESULT split = http::SplitUrl(url, origin);
  if (Failed(split) || origin.host.empty())
    return ZORArchReturnHR(trace, kSetting, "VEKSysCrackUrl", Failed(split) ? split : kFail);
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = TakeCookieLine(rest);
    if (const HRESULT result = StoreLine(line, origin, trace); Failed(result)) return result;
  }
  trace.Info("\tVEKSysSetCookie OK");
  return kOk;
}

HRESULT ZORSysGetCookie(const char* url, const char* name, char** out, unsigned flags) {
  const http::Trace trace{kChannel};
  trace.Info("%s", kGetting);
  if (!url || !out) return ZORArchReturnHR(trace, kGetting, "INVALIDARG", kInvalidArgument);
  *out = nullptr;
  if (!(flags & http::kSkipSystemCookies) && Failed(VEKSysGetOSCookieFromRoot(url, flags)))
    return ZORArchReturnHR(trace, kGetting, "VEKSysGetOSCookieFromRoot", kFail);
  http::UrlParts parts;
  if (const HRESULT result = http::SplitUrl(url, parts); Failed(result))
    return ZORArchReturnHR(trace, kGetting, "VEKSysCrackUrl", result);

  const std::vector<ZORHttpCookie> cookies = SelectCookies(parts, name, trace);
  if (trace)
    trace.Info("\tVEKSysGetCookie output cookies=<%s>", LayOut(cookies, flags, true).c_str());
  if (cookies.empty()) return ZORArchReturnHR(trace, kGetting, "End", http::kNoCookie);
  *out = http::NewText(LayOut(cookies, flags, false));
  return kOk;
}

std::optional<std::string> http::CookieText(const std::string& url, const char* name,
                                            unsigned flags) {
  char* text = nullptr;
  if (ZORSysGetCookie(url.c_str(), name, &text, flags) != kOk) return std::nullopt;
  return std::unique_ptr<char[]>{text}.get();
}

HRESULT VEKSysBurnCookies() {
  const http::Trace trace{kChannel};
  for (const ZORHttpCookie& cookie : ZORHTTPGetVEKCookieCache().RemoveAll()) {
    trace.Info("\tVEKSysBurnCookies cookie name=<%s>, cookie value=<%s>", cookie.name.c_str(),
               kHidden);
  }
  return kOk;
}

HRESULT VEKSysListCookies() {
  const http::Trace trace{kChannel};
  for (const ZORHttpCookie& cookie : ZORHTTPGetVEKCookieCache().All()) {
    trace.Info("\tVEKSysListCookies cookie name=<%s>, cookie value=<%s>", cookie.name.c_str(),
               kHidden);
    trace.Info("\t\tProperties: path=<%s>, Secure=<%s>, HttpOnly=<none>, Domain=<%s>",
               cookie.path.c_str(), cookie.secure ? "true" : "false", cookie.domain.c_str());
  }
  return kOk;
}

bool VEKSysIsProtectedCookie(const char* url, const char*) {
  if (http::ApplicationArgument("LoginWithUI")) return true;
  VEKUnicodeString user, email;
  char* body = nullptr;
  return Succeeded(ZORCheckIfCASValidFromCASUrl(url, user, email, body, 0));
}

HRESULT VEKSysGetOSCookieFromRoot(const char* url, unsigned flags) {
  constexpr char kWhere[] = "VEKHttpCookie->VEKSysGetOSCookieFromRoot";
  constexpr std::size_t kPastScheme = sizeof "https://" - 1;
  if (!url || std::string_view{url}.size() < kPastScheme)
    return ZORArchReturnHR(http::Trace{kChannel}, kWhere, "No a valid URL", kInvalidArgument);
  const std::string folders = http::WithFinalSlash(url);
  for (std::size_t end = kPastScheme; (end = folders.find('/', end)) != std::string::npos; ++end) {
    if (const HRESULT result = VEKSysGetOSCookie(folders.substr(0, end).c_str(), flags);
        Failed(result))
      return ZORArchReturnHR(http::Trace{kChannel}, kWhere, "VEKSysGetOSCookie", result);
  }
  return kOk;
}

HRESULT VEKSysGetOSCookie(const char*, unsigned) { return kOk; }

HRESULT VEKSysProtectCookie(char*) { return kOk; }

HRESULT VEKSysUnprotectCookie(char*) { return kOk; }

HRESULT ZORIsValidDomain(char*, void*) {
  http::Trace{kChannel}.Info("VEKHttpCookie->IsValidDomain");
  return kOk;
}

void ZORInitCookie(void*) {}
