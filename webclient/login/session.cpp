#include "webclient/login/session.h"

#include "webclient/base/process.h"
#include "webclient/base/text.h"
#include "webclient/base/trace.h"
#include "webclient/cookies/cookies.h"
#include "webclient/login/browser.h"
#include "webclient/protocol/secrets.h"
#include "webclient/protocol/url.h"
#include "webclient/results.h"

namespace {

constexpr char kServerVariable[] = "VADEVIVAVO_CAS_URL";

std::string Below(const VEKUnicodeString& url, const char* path) {
  return http::WithFinalSlash(url.ConvertToChar()) + path;
}

bool HasStatusOk(VEKHttpClient& client) { return http::QueryStatus(client) == "200"; }

// A ticket that has crossed a command line stands in quotes, or in escaped ones.
std::optional<std::string_view> WithoutQuotes(std::string_view ticket) {
  std::size_t quote_length = 0;
  if (ticket.starts_with('\\')) quote_length = 2;
  if (ticket.starts_with('"')) quote_length = 1;
  if (ticket.size() <= 2 * quote_length) return std::nullopt;
  return ticket.substr(quote_length, ticket.size() - 2 * quote_length);
}

}  // namespace

HRESULT ZORCheckIfCASValidFromCASUrl(VEKUnicodeString cas, VEKUnicodeString& user,
                                     VEKUnicodeString& email, char*& body, unsigned keep) {
  user = email = VEKUnicodeString{};
  const http::Trace trace{0u};
  trace.Info("CheckIfCASValid");
  if (cas.IsEmpty()) return kFail;
  trace.Info("CheckIfCASValid CASURL=<%s>", http::HideInUrls(cas.AsMultiByte()).c_str());

  const std::string url = Below(cas, "api/authenticated/user/me");
  http::Browser browser;
  const bool is_valid =
      Succeeded(browser.Get(url, http::kManualRedirects, "Accept: application/json\r\n")) &&
      HasStatusOk(browser.client());
  if (is_valid) {
    trace.Info("CheckIfCASValid CAS IS VALID");
    GetValueFromCAS(browser.body(), R"("username":")", user);
    GetValueFromCAS(browser.body(), R"("email":")", email);
  }
  if (keep == 1) body = browser.body() ? http::NewText(browser.body()) : nullptr;
  if (Failed(HasCookieInCookieStore(url.c_str(), http::kTicketCookie))) return http::kNotLoggedOn;
  return is_valid ? kOk : kFail;
}

HRESULT ZORCheckIfCASValidV2(VEKUnicodeString& user, VEKUnicodeString& email, char*& body,
                             unsigned keep) {
  const std::string cas = http::EnvironmentText(kServerVariable).value_or("");
  return ZORCheckIfCASValidFromCASUrl(cas.c_str(), user, email, body, keep);
}

bool ZORCheckIfCASValid() {
  VEKUnicodeString user, email;
  char* body = nullptr;
  return Succeeded(ZORCheckIfCASValidV2(user, email, body, 0));
}

HRESULT ZORGetCASTGC(VEKUnicodeString& cas, VEKUnicodeString& ticket) {
  static const auto& server = *new std::optional{http::EnvironmentText(kServerVariable)};
  if (!server) return http::kNoSignOnServer;
  cas = server->c_str();
  std::optional<std::string> found = http::CookieText(*server, http::kTicketCookie, 0);
  if (!found) found = http::ApplicationArgument("Cas");
  if (!found) return http::kNoTicket;
  ticket = found->c_str();
  return kOk;
}

HRESULT ZORBuildCASTGC(VEKUnicodeString cas, VEKUnicodeString ticket) {
  const std::optional<std::string_view> bare_ticket = WithoutQuotes(ticket.AsMultiByte());
  if (!bare_ticket) return kInvalidArgument;
  const std::string url = Below(cas, "");
  http::UrlParts parts;
  if (const HRESULT result = http::SplitUrl(url, parts); Failed(result)) return result;
  const std::string cookie =
      std::string{*bare_ticket} + "; Domain=" + std::string{parts.host} + "; Secure";
  return ZORSysSetCookie(url.c_str(), cookie.c_str(), 0);
}

HRESULT ZORBuildCASTGC(VEKSysTSUnicodeString cas, VEKSysTSUnicodeString ticket) {
  return ZORBuildCASTGC(VEKUnicodeString{cas}, VEKUnicodeString{ticket});
}

HRESULT ZORSysCASLogout(VEKUnicodeString url) {
  return http::Browser{}.Get(Below(url, "logout"), http::kManualRedirects);
}

HRESULT ZORSysValidateTransient(const VEKUnicodeString& url) {
  VEKHttpClient client{nullptr, 1, 1};
  const HRESULT result = client.Get(url.ConvertToChar(), http::kKeepAlive, nullptr);
  if (Failed(result)) return result;
  return HasStatusOk(client) ? kOk : http::kNotLoggedOn;
}

HRESULT HasCookieInCookieStore(VEKUnicodeString url, VEKUnicodeString name) {
  if (url.IsEmpty() || name.IsEmpty()) return kFail;
  return http::CookieText(url.ConvertToChar(), name.ConvertToChar(), 0) ? kOk : kFail;
}
