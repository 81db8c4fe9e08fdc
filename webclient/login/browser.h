// The client as the sign-on functions use it, and what they read from its responses.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "webclient/client.h"

class VEKSysElapseTime;
class VEKUnicodeString;

using ZORCASLoginTimer = VEKSysElapseTime;

// These report their failures on standard output too.
HRESULT GetResponseStatus(VEKHttpClient& client, int& status);
// kFalse for a header without a value.
HRESULT GetResponseHeader(VEKHttpClient& client, const char* name, VEKUnicodeString& value);

// Whether the last response came from the sign-on server.
bool IsRedirectedForLogin(VEKHttpClient& client);
// What stands between `pattern` and the next double quote.
HRESULT GetValueFromCAS(const char* text, VEKUnicodeString pattern, VEKUnicodeString& value);

// Prints the time from level 1, the cookies from 2, and whether there was a body from 3.
void DumpResponse(int level, VEKHttpClient& client, const char* url, ZORCASLoginTimer* timer,
                  const char* body);
// A text that does not fit is cut, and ends with "[+]".
void SafeCopy(char* out, unsigned long size, const char* text);

namespace http {

inline constexpr char kVersionHeader[] = "X-KV-IAM-VERSION";
inline constexpr int kManualRedirects = kKeepAlive | kNoAutoResend;

// Its bodies hold tickets, and stay out of the trace.
class Browser {
 public:
  Browser() { client_.KeepBodiesOutOfTrace(); }

  HRESULT Get(const std::string& url, int flags, const std::string& headers = {});
  HRESULT PostForm(const std::string& url, const std::string& form, const std::string& headers);

  // Of the last response.
  const char* body() const { return body_.get(); }
  std::optional<std::string> Location();
  // The last Set-Cookie value that gives a sign-on ticket.
  std::optional<std::string> TicketCookie();

  VEKHttpClient& client() { return client_; }

 private:
  HRESULT Prepare(const std::string& url, const std::string& headers);

  VEKHttpClient client_{nullptr, 1, 1};
  std::unique_ptr<char[]> body_;
};

// The status as text.
std::optional<std::string> QueryStatus(VEKHttpClient& client);
std::optional<std::string_view> QuotedAfter(std::string_view text, std::string_view pattern);

// One line on standard output, flushed.
[[gnu::format(printf, 1, 2)]] void PrintLine(const char* format, ...);

}  // namespace http
