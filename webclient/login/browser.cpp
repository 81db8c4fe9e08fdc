#include "webclient/login/browser.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "system/strings/unicode_string.h"
#include "system/sync/timer.h"
#include "webclient/base/text.h"
#include "webclient/cookies/cookies.h"
#include "webclient/protocol/secrets.h"

namespace {

enum DumpLevel { kDumpTime = 1, kDumpCookies, kDumpBody };

// What a cookie dump shows of a line, with the closing NUL.
constexpr std::size_t kShownValueBytes = 1024;

std::optional<std::string> QueryText(VEKHttpClient& client, unsigned query,
                                     const char* name = nullptr, unsigned long* index = nullptr) {
  char* value = nullptr;
  unsigned long length = 0;
  if (Failed(client.GetResponseHeaders(&value, &length, index, query, name))) return std::nullopt;
  return std::unique_ptr<char[]>{value}.get();
}

std::vector<std::string> SetCookieValues(VEKHttpClient& client) {
  std::vector<std::string> values;
  unsigned long index = 0;
  while (std::optional<std::string> value =
             QueryText(client, http::kQuerySetCookie, nullptr, &index))
    values.push_back(std::move(*value));
  return values;
}

std::string Shortened(const std::string& text) {
  char shortened[kShownValueBytes];
  SafeCopy(shortened, sizeof shortened, text.c_str());
  return shortened;
}

void DumpCookies(VEKHttpClient& client, const char* url) {
  for (const std::string& value : SetCookieValues(client)) {
    http::PrintLine("==DBG==  - set-cookie : [%s]",
                    Shortened(http::HideSetCookieValue(value)).c_str());
  }
  if (const std::optional<std::string> lines = http::CookieText(
          http::TextOr(url, ""), nullptr, http::kCookieHeader | http::kCookieLines))
    http::PrintLine("==DBG==  - cookies    : [\n%s]",
                    Shortened(http::HideInHeaders(*lines)).c_str());
}

}  // namespace

HRESULT GetResponseStatus(VEKHttpClient& client, int& status) {
  status = 0;
  const std::optional<std::string> text = http::QueryStatus(client);
  if (!text) {
    http::PrintLine("*** ERROR: Could not get HTTP status code");
    return kFail;
  }
  status = std::stoi(*text);  // The driver has refused anything but three digits.
  return kOk;
}

HRESULT GetResponseHeader(VEKHttpClient& client, const char* name, VEKUnicodeString& value) {
  const std::optional<std::string> text = QueryText(client, http::kQueryByName, name);
  if (!text) {
    http::PrintLine("*** ERROR: Failed to get header %s", http::TextOr(name, ""));
    return kFail;
  }
  if (text->empty()) {
    http::PrintLine("*** WARNING: no header value for %s", name);
    return kFalse;
  }
  value = text->c_str();
  return kOk;
}

bool IsRedirectedForLogin(VEKHttpClient& client) {
  return QueryText(client, http::kQueryByName, http::kVersionHeader).has_value();
}

HRESULT GetValueFromCAS(const char* text, VEKUnicodeString pattern, VEKUnicodeString& value) {
  const std::optional<std::string_view> found =
      http::QuotedAfter(http::TextOr(text, ""), pattern.ToUTF8());
  value = VEKUnicodeString::FromUTF8(found.value_or(""));
  return found ? kOk : kFail;
}

void DumpResponse(int level, VEKHttpClient& client, const char* url, ZORCASLoginTimer* timer,
                  const char* body) {
  if (level >= kDumpCookies) DumpCookies(client, url);
  if (level >= kDumpBody)
    http::PrintLine("==DBG==  - body       : [%s]", body ? http::kHidden : "<null>");
  if (level >= kDumpTime && timer) {
    double microseconds = 0;
    const bool is_measured = timer->GetElapse(microseconds) == 0;
    http::PrintLine("==DBG==  - elapsed    = %7.0f ms", is_measured ? microseconds / 1000 : -1);
  }
}

void SafeCopy(char* out, unsigned long size, const char* text) {
  constexpr std::string_view kCutMark = "[+]";
  std::fill_n(out, size, '\0');
  const std::string_view whole = http::TextOr(text, "");
  if (whole.size() < size) {
    std::ranges::copy(whole, out);
  } else if (size > kCutMark.size()) {
    std::ranges::copy(kCutMark, out + whole.copy(out, size - kCutMark.size() - 1));
  }
}

namespace http {

HRESULT Browser::Prepare(const std::string& url, const std::string& headers) {
  body_.reset();
  // The headers would be lost if the driver changed after they were added.
  client_.Connection(url.c_str());
  return headers.empty() ? kOk : client_.AddRequestHeaders(headers.c_str(), kJoinWithComma);
}

HRESULT Browser::Get(const std::string& url, int flags, const std::string& headers) {
  char* body = nullptr;
  HRESULT result = Prepare(url, headers);
  if (Succeeded(result)) result = client_.Get(url.c_str(), flags, &body, nullptr, nullptr);
  body_.reset(body);
  return result;
}

HRESULT Browser::PostForm(const std::string& url, const std::string& form,
                          const std::string& headers) {
  char* body = nullptr;
  HRESULT result = Prepare(url, headers);
  if (Succeeded(result)) {
    result = client_.Post(url.c_str(), kManualRedirects, form.data(), form.size(), kFormatForm,
                          nullptr, &body, nullptr);
  }
  body_.reset(body);
  return result;
}

std::optional<std::string> Browser::Location() { return QueryText(client_, kQueryLocation); }

std::optional<std::string> Browser::TicketCookie() {
  std::optional<std::string> ticket;
  for (const std::string& cookie : SetCookieValues(client_)) {
    std::string_view value = std::string_view{cookie}.substr(0, cookie.find(';'));
    if (TrimBlanks(TakeUntil(value, '=')) != kTicketCookie) continue;
    value = TrimBlanks(value);
    const bool clears = value.empty() || value == "\"\"";
    if (!clears) ticket = cookie;
  }
  return ticket;
}

std::optional<std::string> QueryStatus(VEKHttpClient& client) {
  return QueryText(client, kQueryStatusCode);
}

std::optional<std::string_view> QuotedAfter(std::string_view text, std::string_view pattern) {
  std::optional<std::string_view> rest = TextAfter(text, pattern);
  if (!rest || !Contains(*rest, "\"")) return std::nullopt;
  return TakeUntil(*rest, '"');
}

void PrintLine(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::putchar('\n');
  std::fflush(stdout);
}

}  // namespace http
