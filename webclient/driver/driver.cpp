#include "webclient/driver/driver.h"

#include <cstdio>

#include "webclient/base/process.h"
#include "webclient/base/text.h"
#include "webclient/cookies/cookies.h"
#include "webclient/protocol/headers.h"
#include "webclient/protocol/secrets.h"
#include "webclient/protocol/url.h"
#include "webclient/results.h"

namespace {

char AgentLetter(int driver_type) {
  if (driver_type == http::kPlainDriver) return 'U';
  return driver_type == 'M' || driver_type == 'W' ? static_cast<char>(driver_type) : 'I';
}

}  // namespace

ZORHttpDriver::ZORHttpDriver() : trace_{_DriverID} { ++_DriverID; }

void ZORHttpDriver::ManageUserAgent(const char* agent, int driver_type) {
  user_agent_ = http::TextOr(agent, "");
  if (user_agent_.empty()) {
    user_agent_ = std::string{"Brimla HTTP CLIENT v3.0-KV_"} + AgentLetter(driver_type) + '-' +
                  VEKHttpGetAppName();
    return;
  }
  while (user_agent_.size() > 1 && http::Contains("\r\n ", {&user_agent_.back(), 1}))
    user_agent_.pop_back();
}

void ZORHttpDriver::CopySettings(const ZORHttpDriver& source) {
  options_ = source.options_;
  version_ = source.version_;
  user_agent_ = source.user_agent_;
  extra_headers_ = source.extra_headers_;
  last_redirect_url_ = source.last_redirect_url_;
}

const char* ZORHttpDriver::GetLastRedirectUrl() const {
  return last_redirect_url_ ? last_redirect_url_->c_str() : nullptr;
}

bool ZORHttpDriver::IsSendCallBackCapable() const {
  return options_.async_object && options_.async_object->IsSendCallBackCapable();
}

HRESULT ZORHttpDriver::Download(unsigned long* length, char** body) {
  if (!length || !body) return kInvalidArgument;
  return GetBody(0, length, body);
}

HRESULT ZORHttpDriver::Cancel() {
  trace_.Info("\tVEKHttpDriver::Cancel");
  StopThreads();
  return kOk;
}

HRESULT ZORHttpDriver::GetCredentials(const char*, int, const char* scheme, const char* challenge,
                                      std::string* credentials) {
  if (scheme && challenge && credentials) return http::kRefused;
  return ZORArchReturnHR(trace_, "VEKHttpDriver::GetCredentials", "(E_INVALIDARG)",
                         kInvalidArgument);
}

HRESULT ZORHttpDriver::AfterSend(std::string_view headers, const std::string& verb) {
  const HRESULT analysed = AnalyseResponse(headers);
  if (trace_) {
    trace_.Info("\tVEKHttpDriver::AfterSend url=<%s> verb=<%s>, httprc=<%i>, flags=<%x>",
                http::HideInUrls(url_).c_str(), verb.c_str(), response_.status, request_flags_);
  }
  // A refusal can set cookies too.
  const HRESULT stored = StoreCookies(headers);
  return Failed(stored) ? stored : analysed;
}

HRESULT ZORHttpDriver::AnalyseResponse(std::string_view headers) {
  constexpr char kWhere[] = "VEKHttpDriver::AnalyseResponse";
  if (const char* const flaw = http::ParseResponseHead(headers, response_))
    return ZORArchReturnHR(trace_, kWhere, flaw, http::kMalformed);
  if (response_.asks_to_close) trace_.Info("\t%s (Connection Close)", kWhere);

  if (MayAuthenticate()) {
    if (const HRESULT result = Authenticate(headers); Failed(result))
      return ZORArchReturnHR(trace_, kWhere, "(proxy|serveur)", result);
  }
  if (!IsHttpRedirect(response_.status)) return kOk;

  const std::optional<std::string_view> location = http::HeaderValue(headers, "Location");
  // The URL is handed out as a C string, which must be all of it.
  if (!location || location->find('\0') != std::string_view::npos)
    return ZORArchReturnHR(trace_, kWhere, "(no Location)", http::kInvalidResponse);
  http::UrlParts base;
  http::SplitUrl(encoded_url_, base);
  last_redirect_url_ = http::ResolveReference(base, *location);
  return kOk;
}

bool ZORHttpDriver::MayAuthenticate() const {
  const auto lacks = [&](int flag) { return !(request_flags_ & (http::kNoAuthentication | flag)); };
  if (response_.status == http::kStatusUnauthorized) return lacks(http::kNoServerAuthentication);
  return response_.status == http::kStatusProxyAuthentication &&
         lacks(http::kNoProxyAuthentication);
}

HRESULT ZORHttpDriver::StoreCookies(std::string_view headers) const {
  for (const std::string_view value : http::HeaderValues(headers, "Set-Cookie")) {
    const HRESULT result =
        ZORSysSetCookie(url_.c_str(), std::string{value}.c_str(), http::kCookieFromResponse);
    if (Failed(result)) return result;
  }
  return kOk;
}

void ZORHttpDriver::Trace(std::string_view body) const {
  constexpr char kWhere[] = "\tVEKHttpDriver::Trace";
  constexpr std::size_t kTextBlock = 512;
  constexpr std::size_t kBinaryEnd = 50;
  if (!trace_ || !dumps_bodies_) return;
  trace_.Info("%s", kWhere);
  if (response_.is_text) {
    trace_.Info("%s (RECEIVE: %zd)", kWhere, body.size());
    for (; body.size() >= kTextBlock; body.remove_prefix(kTextBlock))
      trace_.Info("\t%.*s", static_cast<int>(kTextBlock), body.data());
    trace_.Info("%s (%.*s)", kWhere, static_cast<int>(body.size()), body.data());
    return;
  }
  trace_.Info("%s (RECEIVE : %zd octets)", kWhere, body.size());
  if (body.size() > 2 * kBinaryEnd) {
    ComputeTrace(body.substr(0, kBinaryEnd));
    trace_.Info("%s ....", kWhere);
    body = body.substr(body.size() - kBinaryEnd);
  }
  ComputeTrace(body);
}

void ZORHttpDriver::ComputeTrace(std::string_view bytes) const {
  std::string line;
  for (const unsigned char byte : bytes) {
    char shown[sizeof "[00]"];
    std::snprintf(shown, sizeof shown, byte >= ' ' && byte <= '~' ? "%c" : "[%02X]", byte);
    line += shown;
  }
  trace_.Info("\tVEKHttpDriver::ComputeTrace (%s)", line.c_str());
}
