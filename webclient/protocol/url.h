// Splitting, tidying and resolving URLs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "system/result.h"

enum VEKSysSchemeKind : int { kSchemeOther = -1, kSchemeHttp = 3, kSchemeHttps = 4 };

// The record that ZORSysCrackUrl fills. Each pointer and its length say what the caller wants:
//   length 0          only the length of the component;
//   a null pointer    a pointer into the URL, which is not terminated after the component;
//   a buffer          a terminated copy; nothing changes when it does not fit in that length.
struct VEKSysURL {
  unsigned structSize = sizeof(VEKSysURL);
  char* scheme = nullptr;  // With its "://".
  unsigned schemeLength = 0;
  int schemeKind = kSchemeOther;
  char* host = nullptr;
  unsigned hostLength = 0;
  unsigned short port = 0;
  char* user = nullptr;
  unsigned userLength = 0;
  char* password = nullptr;
  unsigned passwordLength = 0;
  char* path = nullptr;
  unsigned pathLength = 0;
  char* extra = nullptr;  // Query and fragment.
  unsigned extraLength = 0;
};

// Fails like http::SplitUrl. With `flags` the URL passes through ZORSysCodeUrl first, and no
// component can be had as a pointer into it.
HRESULT ZORSysCrackUrl(const char* url, unsigned /*unused*/, unsigned flags, VEKSysURL* record);

// Lower-cases the host and drops the default port.
HRESULT PreModificationOnUrl(std::string& url);
// Resolves the ".." segments of the path.
HRESULT ManageRelativePath(std::string_view url, std::string& result);

namespace http {

// Views into a URL, which reads scheme + user_info + address + path + extra.
struct UrlParts {
  std::string_view scheme;     // With its "://".
  std::string_view user_info;  // With its "@".
  std::string_view address;    // Host and port as written.
  std::string_view path;
  std::string_view extra;  // Query and fragment.

  std::string_view user;
  std::string_view password;
  std::string_view host;  // An IPv6 literal keeps its brackets.
  std::uint16_t port = 0;

  VEKSysSchemeKind SchemeKind() const;
  std::uint16_t DefaultPort() const;
  // The host, with the port unless that is the default.
  std::string ShortAddress() const;
};

// kInvalidArgument without "://", kInvalidUrl for user information without ":", kRefused for a
// bad port.
HRESULT SplitUrl(std::string_view url, UrlParts& parts);

// The URL with its host in lower case and without a default port.
std::string NormalForm(const UrlParts& parts);

// Whether scheme, host and port agree. False when either URL cannot be split.
bool IsSameOrigin(std::string_view left, std::string_view right);

// The URL that `reference` names when it is found in the answer to `base` (RFC 3986, section 5).
std::string ResolveReference(const UrlParts& base, std::string_view reference);

std::string_view WithoutBrackets(std::string_view host);
bool IsIpAddress(std::string_view host);

}  // namespace http
