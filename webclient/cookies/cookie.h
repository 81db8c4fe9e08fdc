// One cookie, as read from a Set-Cookie line.
#pragma once

#include <string>
#include <string_view>

#include "system/result.h"

struct ZORHttpCookie {
  // Whether one replaces the other.
  static bool Compare(const ZORHttpCookie& left, const ZORHttpCookie& right);

  // The domain without its leading dot.
  std::string_view Scope() const;

  std::string name;
  std::string value;
  std::string path;    // Ends with "/".
  std::string domain;  // In lower case.
  bool host_only = false;
  bool secure = false;
  bool is_removal = false;  // Empty, expired or marked "delete".
};

// 0 when `line` has `word` as an attribute without a value, else 1.
HRESULT GetCookiePropertie(const char* line, const char* word);
// The seconds from now to a date like "Thu, 01 Jan 2026 00:00:00 GMT"; 0 for what is no such date.
long IsCookieTimeExpired(const char* date);
// Lower-cases the attribute names of a Set-Cookie line in place.
HRESULT ZORArchCookieToLower(char* cookie);
HRESULT DomainTolower(char* domain);

namespace http {

struct UrlParts;

// Null when `cookie` holds what the line from `origin` says; else the flaw, for the trace.
const char* ParseCookie(std::string_view line, const UrlParts& origin, ZORHttpCookie& cookie);

// A server may set cookies for itself, and for a domain of at least two labels that it lies in.
bool MaySetCookie(std::string_view host, const ZORHttpCookie& cookie);

}  // namespace http
