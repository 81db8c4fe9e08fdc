#include "webclient/protocol/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "webclient/base/text.h"
#include "webclient/protocol/url_coding.h"
#include "webclient/results.h"

namespace http {
namespace {

constexpr std::size_t kNowhere = std::string_view::npos;
constexpr std::uint16_t kHttpPort = 80;
constexpr std::uint16_t kHttpsPort = 443;

// Removes and returns the beginning of `text`, up to the first of `stops`.
std::string_view TakeBefore(std::string_view& text, std::string_view stops) {
  const std::string_view taken = text.substr(0, text.find_first_of(stops));
  text.remove_prefix(taken.size());
  return taken;
}

HRESULT SplitAddress(UrlParts& parts) {
  constexpr std::size_t kLongestPortText = 7;
  std::string_view rest = parts.address;
  const std::size_t bracket = rest.starts_with('[') ? rest.rfind(']') : kNowhere;
  parts.host = rest.substr(0, bracket == kNowhere ? rest.find(':') : bracket + 1);
  rest.remove_prefix(parts.host.size());
  parts.port = parts.DefaultPort();
  if (rest.empty() || rest == ":") return kOk;

  const std::string_view digits = rest.substr(1);
  const std::optional<std::uint64_t> port = ParseUnsigned(digits);
  if (!rest.starts_with(':') || digits.size() > kLongestPortText || !port ||
      *port > std::numeric_limits<std::uint16_t>::max())
    return kRefused;
  parts.port = static_cast<std::uint16_t>(*port);
  return kOk;
}

// `path` is empty or begins with "/".
std::string RemoveDotSegments(std::string_view path) {
  std::string result;
  while (!path.empty()) {
    path.remove_prefix(1);
    const std::string_view segment = TakeBefore(path, "/");
    if (segment == ".." && !result.empty()) result.erase(result.rfind('/'));
    if (segment != "." && segment != "..") {
      result.append("/").append(segment);
    } else if (path.empty()) {
      result += '/';
    }
  }
  return result;
}

std::string JoinUrl(const UrlParts& parts, std::string_view address, std::string_view path,
                    std::string_view extra) {
  std::string url{parts.scheme};
  return url.append(parts.user_info).append(address).append(path).append(extra);
}

// The length of the scheme name that begins `reference`; 0 when the reference is relative.
std::size_t SchemeNameLength(std::string_view reference) {
  const std::string_view name = reference.substr(0, reference.find(':'));
  const auto is_allowed = [](char c) {
    return IsLetter(c) || IsDigit(c) || Contains("+-.", {&c, 1});
  };
  const bool is_scheme = !name.empty() && name.size() < reference.size() &&
                         IsLetter(name.front()) && std::ranges::all_of(name, is_allowed);
  return is_scheme ? name.size() : 0;
}

void StoreComponent(std::string_view text, char*& pointer, unsigned& length) {
  if (length != 0 && pointer) {
    if (text.size() >= length) return;
    *std::ranges::copy(text, pointer).out = '\0';
  } else if (length != 0) {
    pointer = const_cast<char*>(text.data());
  }
  length = static_cast<unsigned>(text.size());
}

bool WantsPointerIntoUrl(const VEKSysURL& r) {
  return (r.schemeLength && !r.scheme) || (r.hostLength && !r.host) || (r.userLength && !r.user) ||
         (r.passwordLength && !r.password) || (r.pathLength && !r.path) ||
         (r.extraLength && !r.extra);
}

}  // namespace

VEKSysSchemeKind UrlParts::SchemeKind() const {
  if (scheme == "http://") return kSchemeHttp;
  return scheme == "https://" ? kSchemeHttps : kSchemeOther;
}

std::uint16_t UrlParts::DefaultPort() const {
  return SchemeKind() == kSchemeHttps ? kHttpsPort : kHttpPort;
}

std::string UrlParts::ShortAddress() const {
  std::string text{host};
  if (port != DefaultPort()) text += ':' + std::to_string(port);
  return text;
}

HRESULT SplitUrl(std::string_view url, UrlParts& parts) {
  parts = {};
  std::optional<std::string_view> rest = TextAfter(url, "://");
  if (!rest) return kInvalidArgument;
  parts.scheme = url.substr(0, url.size() - rest->size());
  const std::string_view authority = TakeBefore(*rest, "/?#");
  parts.path = TakeBefore(*rest, "?#");
  parts.extra = *rest;

  const std::size_t at_sign = authority.rfind('@');
  if (at_sign != kNowhere) {
    parts.user_info = authority.substr(0, at_sign + 1);
    if (!Contains(parts.user_info, ":")) return kInvalidUrl;
    parts.password = authority.substr(0, at_sign);
    parts.user = TakeUntil(parts.password, ':');
  }
  parts.address = authority.substr(parts.user_info.size());
  return SplitAddress(parts);
}

std::string NormalForm(const UrlParts& parts) {
  return JoinUrl(parts, ToLower(parts.ShortAddress()), parts.path, parts.extra);
}

bool IsSameOrigin(std::string_view left, std::string_view right) {
  UrlParts a, b;
  return Succeeded(SplitUrl(left, a)) && Succeeded(SplitUrl(right, b)) && a.scheme == b.scheme &&
         EqualsIgnoringCase(a.host, b.host) && a.port == b.port;
}

std::string ResolveReference(const UrlParts& base, std::string_view reference) {
  if (const std::size_t length = SchemeNameLength(reference))
    return ToLower(reference.substr(0, length)).append(reference.substr(length));
  if (reference.starts_with("//")) return std::string{base.scheme}.append(reference.substr(2));

  std::string path{TakeBefore(reference, "?#")};
  std::string extra{reference};
  if (path.empty()) {
    path = base.path;
    if (!extra.starts_with('?')) extra.insert(0, base.extra.substr(0, base.extra.find('#')));
  } else if (!path.starts_with('/')) {
    path.insert(0, base.path.empty() ? "/" : base.path.substr(0, base.path.rfind('/') + 1));
  }
  return JoinUrl(base, base.address, RemoveDotSegments(path), extra);
}

std::string_view WithoutBrackets(std::string_view host) {
  return host.starts_with('[') && host.ends_with(']') ? host.substr(1, host.size() - 2) : host;
}

bool IsIpAddress(std::string_view host) {
  const std::string text{WithoutBrackets(host)};
  in6_addr address;
  return inet_pton(AF_INET, text.c_str(), &address) == 1 ||
         inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

}  // namespace http

HRESULT ZORSysCrackUrl(const char* url, unsigned, unsigned flags, VEKSysURL* record) {
  if (!url || !record) return kInvalidArgument;
  std::string coded;
  if (flags != 0) {
    if (http::WantsPointerIntoUrl(*record)) return kInvalidArgument;
    if (const HRESULT result = http::CodeUrl(url, flags, coded); Failed(result)) return result;
    url = coded.c_str();
  }

  record->schemeKind = kSchemeOther;
  http::UrlParts parts;
  if (const HRESULT result = http::SplitUrl(url, parts); Failed(result)) return result;
  record->schemeKind = parts.SchemeKind();
  record->port = parts.port;
  const bool has_room_for_root_only = record->path && record->pathLength == sizeof "/";
  if (parts.path.empty() && !parts.extra.empty() && has_room_for_root_only) parts.path = "/";
  http::StoreComponent(parts.scheme, record->scheme, record->schemeLength);
  http::StoreComponent(parts.host, record->host, record->hostLength);
  http::StoreComponent(parts.user, record->user, record->userLength);
  http::StoreComponent(parts.password, record->password, record->passwordLength);
  http::StoreComponent(parts.path, record->path, record->pathLength);
  http::StoreComponent(parts.extra, record->extra, record->extraLength);
  return kOk;
}

HRESULT PreModificationOnUrl(std::string& url) {
  if (url.size() <= std::string_view{"http://"}.size()) return kFail;
  http::UrlParts parts;
  if (Failed(http::SplitUrl(url, parts)) || parts.SchemeKind() == kSchemeOther) return kOk;
  url = http::NormalForm(parts);

  // The servers know this request only under the name with a plus sign.
  constexpr std::string_view kSpacedRequest = "Vazu%20Request";
  if (const std::size_t position = url.find(kSpacedRequest); position != http::kNowhere)
    url.replace(position, kSpacedRequest.size(), "Vazu+Request");
  return kOk;
}

HRESULT ManageRelativePath(std::string_view url, std::string& result) {
  const std::size_t first = url.find("../");
  if (first == 1 || first == 2) return kFail;
  http::UrlParts parts;
  if (Succeeded(http::SplitUrl(url, parts)) && http::Contains(parts.path, "/../")) {
    result = http::JoinUrl(parts, parts.address, http::RemoveDotSegments(parts.path), parts.extra);
  } else {
    result = url;
  }
  return kOk;
}
