#include "webclient/login/login.h"

#include <algorithm>
#include <optional>

#include "system/strings/unicode_string.h"
#include "system/sync/timer.h"
#include "webclient/base/text.h"
#include "webclient/cookies/cookie_files.h"
#include "webclient/cookies/cookies.h"
#include "webclient/login/browser.h"
#include "webclient/login/login_form.h"
#include "webclient/protocol/response_head.h"
#include "webclient/protocol/secrets.h"
#include "webclient/protocol/url.h"
#include "webclient/protocol/url_coding.h"

using http::PrintLine;

namespace {

constexpr char kUnexpectedRedirect[] = "ERR_CAS_AUTH_UNEXPECTED_REDIRECT";

std::optional<std::string> NormalUrl(const char* url, const char* suffix) {
  http::UrlParts parts;
  if (!url || Failed(http::SplitUrl(url, parts)) || parts.SchemeKind() == kSchemeOther ||
      parts.host.empty())
    return std::nullopt;
  return http::NormalForm(parts) + http::TextOr(suffix, "");
}

// Finds "reason" in {"errorMsgs": [{"code": "reason"}]}.
std::optional<std::string> ReasonOfRefusal(std::string_view body) {
  constexpr std::size_t kLongestReason = 1023;
  for (const std::string_view marker : {R"("errorMsgs")", "{", R"("code")"})
    body = http::TextAfter(body, marker).value_or("");
  const std::optional<std::string_view> reason = http::QuotedAfter(body, "\"");
  if (!reason) return std::nullopt;
  return std::string{reason->substr(0, kLongestReason)};
}

// One run of ZORCASLogin. Steps that lead back to the service give its URL with the ticket.
class Login {
 public:
  using Redirect = std::optional<std::string>;

  Login(std::string service_url, ZORCASLoginError* error, int debug)
      : service_url_{std::move(service_url)}, error_{error}, debug_{debug} {}

  HRESULT FindSignOnServer(const char* expected);
  Redirect PresentStoredTicket();
  Redirect PresentPassword(const char* user, const char* password, char** ticket);
  HRESULT EnterService(const std::string& url, const char* pattern);

  const std::string& form_url() const { return form_url_; }

 private:
  Redirect SubmitForm(const std::string& form, char** ticket);
  Redirect RedirectToService(const char* key_when_elsewhere);
  void ExplainRefusal();

  HRESULT Get(const char* number, const std::string& url, const std::string& headers = {});
  void BeginRequest(const char* number);
  HRESULT EndRequest(const char* number, const std::string& url, HRESULT result);
  void Show(const char* label, std::string_view text) const;
  std::nullopt_t Fail(const char* message, const char* key, const char* parameter = nullptr);
  std::nullopt_t FailRequest(HRESULT result, const char* service, const char* step);

  const std::string service_url_;
  ZORCASLoginError* const error_;
  const int debug_;
  http::Browser browser_;
  ZORCASLoginTimer timer_;
  std::string login_url_;
  std::string server_url_;  // The login URL without its query.
  std::string form_url_;
};

HRESULT Login::FindSignOnServer(const char* expected) {
  BeginRequest("1");
  Show("GET ", service_url_);
  if (const HRESULT result = Get("1", service_url_); Failed(result)) return result;
  const Redirect location = browser_.Location();
  if (!location) {
    Fail("Cannot retrieve redirection url to CAS from J3 response",
         "ERR_J3_REDIRECT_MISSING_LOCATION");
    return kFail;
  }
  login_url_ = http::EscapeForRequestLine(*location);
  server_url_ = login_url_.substr(0, login_url_.find('?'));
  Show("REDIRECTED to: ", login_url_);
  Show("CAS url      : ", server_url_);
  Show("(expected)   : ", http::TextOr(expected, ""));
  if (service_url_.starts_with("https://") && !login_url_.starts_with("https://")) {
    Fail("Redirection to an unexpected location", kUnexpectedRedirect);
    return kFail;
  }
  return kOk;
}

Login::Redirect Login::PresentStoredTicket() {
  BeginRequest("2");
  Show("GET ", login_url_);
  Show("cookie ", http::HideInHeaders(
                      http::CookieText(server_url_, nullptr, http::kCookieHeader).value_or("")));
  if (const HRESULT result = Get("2", login_url_, http::kBrowserAcceptLine); Failed(result))
    return FailRequest(result, http::kIdentityServiceName, "CAS_REQ_ST");
  return RedirectToService(kUnexpectedRedirect);
}

Login::Redirect Login::PresentPassword(const char* user, const char* password, char** ticket) {
  form_url_ = login_url_ + "&type=1";
  BeginRequest("2a");
  Show("GET ", form_url_);
  if (const HRESULT result = Get("2a", form_url_, http::kBrowserAcceptLine); Failed(result))
    return FailRequest(result, http::kIdentityServiceName, "CAS_REQ_LT");
  if (browser_.Location()) return RedirectToService("ERR_CAS_ALREADY_AUTH_UNEXPECTED_REDIRECT");

  const std::optional<std::string_view> login_ticket =
      http::QuotedAfter(http::TextOr(browser_.body(), ""), "\"");
  if (!login_ticket) {
    return Fail("FAILED to retrieve CAS login ticket (protocol change !?)",
                "ERR_CAS_REQ1_FAILED_TO_GET_LT");
  }
  Show("lt : ", http::kHidden);
  return SubmitForm(http::LoginForm(user, password, *login_ticket), ticket);
}

Login::Redirect Login::SubmitForm(const std::string& form, char** ticket) {
  BeginRequest("2b");
  Show("POST ", server_url_);
  Show("Ref: ", form_url_);
  const std::string headers = http::LoginFormHeaders() + "Referer: " + form_url_ + "\r\n";
  const HRESULT result = EndRequest("2b", form_url_, browser_.PostForm(form_url_, form, headers));
  if (Failed(result)) return FailRequest(result, http::kIdentityServiceName, "CAS_AUTH");

  int status = 0;
  if (Failed(GetResponseStatus(browser_.client(), status))) return std::nullopt;
  Show("http ", std::to_string(status));
  if (status != http::kStatusFound) {
    ExplainRefusal();
    return std::nullopt;
  }
  Redirect redirect = RedirectToService(kUnexpectedRedirect);
  if (const std::optional<std::string> cookie = browser_.TicketCookie()) {
    Show("cookie : ", http::HideSetCookieValue(*cookie));
    PrintLine("INFO: CASTGC is found!");
    if (ticket) *ticket = http::NewText(*cookie);
  }
  return redirect;
}

Login::Redirect Login::RedirectToService(const char* key_when_elsewhere) {
  Redirect location = browser_.Location();
  if (!location) {
    return Fail("Cannot retrieve redirection url from CAS response",
                "ERR_CAS_AUTH_MISSING_REDIRECT");
  }
  Show("loc: ", *location);
  Show("j3 : ", service_url_);
  if (location->starts_with(service_url_) && http::IsSameOrigin(*location, service_url_))
    return location;
  return Fail("Redirection to an unexpected location", key_when_elsewhere);
}

void Login::ExplainRefusal() {
  constexpr char kAuthenticationFailed[] = "ERR_CAS_AUTH_FAILED";
  PrintLine(
      "*** ERROR: CAS server did not redirect to service - Trying to retrieve CAS error message");
  VEKUnicodeString version = "1";
  const bool has_version =
      GetResponseHeader(browser_.client(), http::kVersionHeader, version) == kOk;
  if (debug_ && has_version) PrintLine("INFO: CAS server version is: %s", version.ConvertToChar());
  if (debug_ && !has_version) PrintLine("INFO: No CAS server version was returned - Assuming v1.");

  const std::optional<std::string> reason = ReasonOfRefusal(http::TextOr(browser_.body(), ""));
  if (version == "1") {
    Fail("Wrong authentication ?", kAuthenticationFailed);
  } else if (reason) {
    Fail(("CAS returned reason: [" + *reason + ']').c_str(), "ERR_CAS_AUTH_FAILED_WITH_REASON",
         reason->c_str());
  } else {
    Fail("Could not find reason from CAS response - Wrong authentication ?", kAuthenticationFailed);
  }
}

HRESULT Login::EnterService(const std::string& url, const char* pattern) {
  BeginRequest("3");
  Show("GET  ", url);
  if (const HRESULT result = Get("3", url); Failed(result) || !browser_.body()) {
    FailRequest(result, http::kServiceName, "J3_AUTH_CNX");
    return kFail;
  }
  if (!http::Contains(browser_.body(), pattern)) {
    Fail("Unexpected response from j3 connexion", "ERR_CAS_J3_UNEXPECTED_RESPONSE",
         http::kServiceName);
    return kAccessDenied;
  }
  Show("INFO: found stop condition ", pattern);
  return kOk;
}

HRESULT Login::Get(const char* number, const std::string& url, const std::string& headers) {
  return EndRequest(number, url, browser_.Get(url, http::kManualRedirects, headers));
}

void Login::BeginRequest(const char* number) {
  timer_.Reset();
  if (!debug_) return;
  PrintLine("==DBG== ==================================================");
  PrintLine("==DBG== REQUEST #%s:", number);
}

HRESULT Login::EndRequest(const char* number, const std::string& url, HRESULT result) {
  if (!debug_) return result;
  PrintLine("==DBG== --------------------------------------------------");
  PrintLine("==DBG== RESPONSE #%s (%d)", number, result);
  DumpResponse(debug_, browser_.client(), url.c_str(), &timer_, browser_.body());
  return result;
}

void Login::Show(const char* label, std::string_view text) const {
  if (debug_) PrintLine("==DBG==  - %s[%s]", label, http::HideInUrls(text).c_str());
}

std::nullopt_t Login::Fail(const char* message, const char* key, const char* parameter) {
  PrintLine("*** ERROR: %s", message);
  SetLoginError(error_, key, parameter);
  return std::nullopt;
}

std::nullopt_t Login::FailRequest(HRESULT result, const char* service, const char* step) {
  ZORAnalyzeHttpResponseStatusError(result, browser_.client(), error_, service, step);
  if (error_) PrintLine("*** ERROR: [%s]", error_->key.c_str());
  return std::nullopt;
}

}  // namespace

HRESULT ZORCASLogin(const char* expected, const char* service, const char* suffix, const char* user,
                    const char* password, const char* pattern, ZORCASLoginError* error,
                    char** ticket, int debug) {
  const bool has_ticket = ticket && *ticket && **ticket;
  const std::optional<std::string> service_url = NormalUrl(service, suffix);
  if (!service_url || (!has_ticket && (!user || !password))) return kInvalidArgument;

  Login login{*service_url, error, debug};
  if (const HRESULT result = login.FindSignOnServer(expected); Failed(result)) return result;
  const Login::Redirect entrance =
      has_ticket ? login.PresentStoredTicket() : login.PresentPassword(user, password, ticket);
  const HRESULT result =
      entrance ? login.EnterService(*entrance, http::TextOr(pattern, http::kLoginSuccessText))
               : kFail;
  SavCookies("TESSARY", service);
  SavCookies(http::kIdentityServiceName, login.form_url().c_str());
  return result;
}

int ZORUrlCompute(char* out, const char* url, const char* suffix) {
  const std::optional<std::string> normal = NormalUrl(url, suffix);
  if (!normal) return 0;
  *std::ranges::copy(*normal, out).out = '\0';
  return static_cast<int>(normal->size());
}

HRESULT ZORAnalyzeHttpResponseStatusError(const int& result, VEKHttpClient&,
                                          ZORCASLoginError* error, const char* service,
                                          const char* step) {
  constexpr std::pair<int, const char*> kKeys[] = {
      {http::kStatusNotFound, "CASLogon_SERVICE_NOT_FOUND"},
      {http::kStatusRequestTimeout, "CASLogon_SERVICE_TIMEOUT"},
      {http::kStatusUnavailable, "CASLogon_SERVICE_UNAVAILABLE"},
  };
  if (!error) return kFail;
  for (const auto& [status, key] : kKeys) {
    if (result != -status) continue;
    SetLoginError(error, key, service);
    return kOk;
  }
  if (!step) return kFail;
  SetLoginError(error, ("ERR_" + std::string{step} + "_FAILED").c_str(), service);
  return kFalse;
}

void SetLoginError(ZORCASLoginError* error, const char* key, const char* parameter) {
  if (error) error->setError("VEKPLMxProviderLoginMsg", key, parameter, nullptr, nullptr);
}

void ZORCASLoginError::setError(const char* new_catalog, const char* new_key,
                                const char* new_parameter, const char* new_second_parameter,
                                const char* new_third_parameter) {
  if (new_catalog) catalog = new_catalog;
  if (new_key) key = new_key;
  if (new_parameter) parameter = new_parameter;
  if (new_second_parameter) second_parameter = new_second_parameter;
  if (new_third_parameter) third_parameter = new_third_parameter;
}
