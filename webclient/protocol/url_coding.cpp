#include "webclient/protocol/url_coding.h"

#include <algorithm>

#include "system/strings/unicode_string.h"
#include "webclient/base/text.h"
#include "webclient/base/trace.h"
#include "webclient/constants.h"
#include "webclient/results.h"

namespace http {
namespace {

constexpr std::size_t kEscapeLength = sizeof "%00" - 1;

bool IsOneOf(std::string_view characters, char c) { return Contains(characters, {&c, 1}); }

bool IsAlphanumeric(char c) { return IsLetter(c) || IsDigit(c); }

template <typename Predicate>
std::string Escape(std::string_view text, Predicate needs_escape) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : text) {
    if (needs_escape(c)) {
      const auto byte = static_cast<unsigned char>(c);
      escaped += {'%', kHexDigits[byte / 16], kHexDigits[byte % 16]};
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string EncodePath(std::string_view path, unsigned mode) {
  if (!(mode & kEscapePath)) return std::string{path};
  return Escape(path, [](char c) { return IsControl(c) || IsOneOf(" \"%&:;<>@[\\]^`{|}~", c); });
}

// `part` is empty or begins with the "?" or "#" that introduces it.
std::string EncodeExtra(std::string_view part, unsigned mode, unsigned required_bits) {
  if (part.empty() || (mode & required_bits) != required_bits) return std::string{part};
  const std::string_view kept_marks = mode & kEscapeMarks ? "" : "%&+-.=_~";
  return part.front() + Escape(part.substr(1), [&](char c) {
           return !IsAlphanumeric(c) && !IsOneOf(kept_marks, c);
         });
}

std::string Encode(std::string_view url, unsigned mode) {
  const std::string_view after_scheme = *TextAfter(url, "://");
  if (!Contains(after_scheme, "/")) return std::string{url};
  const std::size_t path = url.find_first_of("/?#", url.size() - after_scheme.size());
  const std::size_t fragment = std::min(url.find('#', path), url.size());
  const std::size_t query = std::min(url.find('?', path), fragment);
  return std::string{url.substr(0, path)} + EncodePath(url.substr(path, query - path), mode) +
         EncodeExtra(url.substr(query, fragment - query), mode, kEscapeQuery) +
         EncodeExtra(url.substr(fragment), mode, kEscapeQuery | kEscapeFragment);
}

// False when a "%" lacks its two digits; it is then copied.
bool Decode(std::string_view text, char plus_sign, std::string& out) {
  bool complete = true;
  out.clear();
  while (!text.empty()) {
    if (text.front() == '%' && text.size() >= kEscapeLength) {
      out += static_cast<char>(ConvertHexToAscii(text[1]) * 16 + ConvertHexToAscii(text[2]));
      text.remove_prefix(kEscapeLength);
      continue;
    }
    if (text.front() == '%') complete = false;
    out += text.front() == '+' ? plus_sign : text.front();
    text.remove_prefix(1);
  }
  return complete;
}

bool HasKnownScheme(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://") || url.starts_with("ws://");
}

bool IsKnownMode(unsigned mode) { return (mode & kEncodeUrl) || mode == kDecodeUrl; }

}  // namespace

HRESULT CodeUrl(std::string_view url, unsigned mode, std::string& out) {
  constexpr char kWhere[] = "VEKSysCodeUrl";
  if (!HasKnownScheme(url) || !IsKnownMode(mode))
    return ZORArchReturnHR(Trace{0u}, kWhere, "E_INVALIDARG", kInvalidArgument);
  if (mode & kEncodeUrl) {
    out = Encode(url, mode);
    return kOk;
  }
  return Decode(url, ' ', out) ? kOk : ZORArchReturnHR(Trace{0u}, kWhere, "Corrupted Url", kFail);
}

std::string EncodeComponent(std::string_view bytes) {
  return Escape(bytes, [](char c) { return !IsAlphanumeric(c) && !IsOneOf("-_.!~*'()", c); });
}

std::string EscapeForRequestLine(std::string_view target) {
  return Escape(target, [](char c) { return c == ' ' || IsControl(c); });
}

}  // namespace http

HRESULT ZORSysCodeUrl(const char* url, char** out, unsigned mode) {
  if (!url || !out) return kInvalidArgument;
  if (http::HasKnownScheme(url) && !http::IsKnownMode(mode)) return kOk;
  std::string coded;
  const HRESULT result = http::CodeUrl(url, mode, coded);
  if (Succeeded(result)) *out = http::NewText(coded);
  return result;
}

HRESULT ZOREncodeURIComponent(const VEKUnicodeString& in, VEKUnicodeString& out, int) {
  if (in.IsEmpty()) return kInvalidArgument;
  const std::string bytes = in.ToUTF8();
  if (bytes.empty()) return http::kNotUtf8;
  out = http::EncodeComponent(bytes).c_str();
  return kOk;
}

HRESULT VEKSysDecodeUrlParam(const char* text, char** out, unsigned) {
  if (!text || !out) return kFail;
  std::string decoded;
  http::Decode(text, '+', decoded);
  *out = http::NewText(decoded);
  return kOk;
}

HRESULT VEKSysCodeUrlParam(const char*, char**, unsigned) { return kOk; }

int ConvertHexToAscii(unsigned char digit) {
  if (digit < 'A') return digit - '0';
  return digit - (digit <= 'F' ? 'A' : 'a') + 10;
}
