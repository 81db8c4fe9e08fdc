// The cookies of the process, which the drivers store and send by themselves. For any thread.
//
// An expiry date counts only at the moment of storing, and nothing is kept beyond the process.
#pragma once

#include <optional>
#include <string>

#include "system/result.h"

namespace http {

// For ZORSysSetCookie: a server sent the cookie, so it may replace a valid sign-on ticket.
inline constexpr int kCookieFromResponse = 2;

// For ZORSysGetCookie. Without any, the text is "a=1; Path=/; b=2; Path=/" and has no line end.
enum CookieTextFlag : unsigned {
  kCookieHeader = 1,  // "Cookie: a=1; b=2"
  kCookieLines = 2,   // Each further cookie on a "Cookie: " line of its own.
  kSkipSystemCookies = 4,
};

inline constexpr char kTicketCookie[] = "CASTGC";

// What ZORSysGetCookie gives, if anything.
std::optional<std::string> CookieText(const std::string& url, const char* name, unsigned flags);

}  // namespace http

// Stores the Set-Cookie lines of `text`, up to the first bad one. A secure cookie from a URL that
// is not is bad; a cookie for a foreign domain, or with control bytes, is passed over.
HRESULT ZORSysSetCookie(const char* url, const char* text, int flags);
// The cookies for `url`, or only those called `name`, as a text to be released with delete[].
// http::kNoCookie when there are none.
HRESULT ZORSysGetCookie(const char* url, const char* name, char** out, unsigned flags);

HRESULT VEKSysBurnCookies();
// Writes them to the trace "COOKIE", without their values.
HRESULT VEKSysListCookies();

// Whether the ticket of that sign-on server must not be overwritten. It may ask the server.
bool VEKSysIsProtectedCookie(const char* url, const char* /*unused*/);

// Offers each folder of `url` to VEKSysGetOSCookie.
HRESULT VEKSysGetOSCookieFromRoot(const char* url, unsigned flags);

// Hooks for systems that keep cookies of their own; here they do nothing.
HRESULT VEKSysGetOSCookie(const char* url, unsigned flags);
HRESULT VEKSysProtectCookie(char* text);
HRESULT VEKSysUnprotectCookie(char* text);
HRESULT ZORIsValidDomain(char* domain, void* trace);
void ZORInitCookie(void* trace);
