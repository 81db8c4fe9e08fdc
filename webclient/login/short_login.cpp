#include <mutex>

#include "system/strings/unicode_string.h"
#include "webclient/base/text.h"
#include "webclient/cookies/cookie_files.h"
#include "webclient/login/browser.h"
#include "webclient/login/login.h"
#include "webclient/login/login_form.h"

namespace {

// The page is JSON inside a string, plain JSON, or an HTML form.
std::optional<std::string_view> FindLoginTicket(std::string_view page) {
  if (std::optional<std::string_view> ticket = http::QuotedAfter(page, R"(\"lt\":\")")) {
    if (ticket->ends_with('\\')) ticket->remove_suffix(1);  // It escapes the closing quote.
    return ticket;
  }
  if (const std::optional<std::string_view> ticket = http::QuotedAfter(page, R"("lt":")"))
    return ticket;
  return http::QuotedAfter(http::TextAfter(page, R"(name="lt")").value_or(""), R"(value=")");
}

HRESULT LoggedOn(const char* url) {
  SavCookies(http::kIdentityServiceName, url);
  return kOk;
}

}  // namespace

HRESULT ZORSysCASLogin(const char* url, const char* user, const char* password,
                       const char* pattern) {
  if (!url || !user || !password) return kInvalidArgument;
  static std::mutex mutex;
  const std::lock_guard lock{mutex};

  http::Browser browser;
  browser.Get(url, http::kKeepAlive, http::kBrowserAcceptLine);
  const std::string reached = http::TextOr(browser.client().GetLastRedirectUrl(), "");
  // The server has issued a service ticket, whatever the service then made of it.
  const bool has_service_ticket = http::Contains(reached, "ticket=ST");
  if (!browser.body()) return has_service_ticket ? kOk : kAccessDenied;

  const std::string_view page = browser.body();
  if (http::Contains(page, pattern && *pattern ? pattern : http::kLoginSuccessText) ||
      http::Contains(reached, "my-profile"))
    return LoggedOn(url);
  if (has_service_ticket) return kOk;

  const std::optional<std::string_view> login_ticket = FindLoginTicket(page);
  if (!login_ticket) return kFail;
  browser.PostForm(url, http::LoginForm(user, password, *login_ticket), http::LoginFormHeaders());
  return browser.TicketCookie() ? LoggedOn(url) : kAccessDenied;
}

HRESULT ZORSysCASLoginUnicode(const VEKUnicodeString& url, const VEKUnicodeString& user,
                              const VEKUnicodeString& password, const VEKUnicodeString& pattern) {
  return ZORSysCASLogin(url.ToUTF8().c_str(), user.ToUTF8().c_str(), password.ToUTF8().c_str(),
                        pattern.ToUTF8().c_str());
}
