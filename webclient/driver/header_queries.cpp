// How ZORHttpDriverBase answers questions about the response head.

#include <algorithm>
#include <limits>
#include <vector>

#include "webclient/base/text.h"
#include "webclient/driver/driver_base.h"
#include "webclient/protocol/headers.h"
#include "webclient/results.h"

namespace {

constexpr char kWhere[] = "VEKHttpDriverBase::GetResponseHeaders";
constexpr unsigned kQueryFlagBits = 0xF0000000;

struct QueriedHeader {
  http::Query query;
  const char* name;
};

constexpr QueriedHeader kQueriedHeaders[] = {
    {http::kQueryContentType, "Content-Type"},
    {http::kQueryContentLength, "Content-Length"},
    {http::kQueryDate, "Date"},
    {http::kQueryLastModified, "Last-Modified"},
    {http::kQueryConnection, "Connection"},
    {http::kQueryLocation, "Location"},
    {http::kQueryServer, "Server"},
    {http::kQueryWwwAuthenticate, "WWW-Authenticate"},
    {http::kQueryProxyAuthenticate, "Proxy-Authenticate"},
    {http::kQueryAcceptRanges, "Accept-Ranges"},
    {http::kQuerySetCookie, "Set-Cookie"},
    {http::kQueryContentDisposition, "Content-Disposition"},
    {http::kQueryETag, "ETag"},
    {http::kQueryTransferEncoding, "Transfer-Encoding"},
};

const char* HeaderName(unsigned query) {
  const auto found = std::ranges::find(kQueriedHeaders, query, &QueriedHeader::query);
  return found == std::end(kQueriedHeaders) ? nullptr : found->name;
}

std::string_view StatusText(int status) {
  if (status == http::kStatusOk) return "OK";
  return status == http::kStatusCreated ? "Created" : "";
}

template <typename Number>
std::string BytesOf(Number number) {
  return {reinterpret_cast<const char*>(&number), sizeof number};
}

HRESULT ConvertToNumber(std::string& text) {
  const std::optional<std::uint64_t> number = http::ParseUnsigned(text);
  if (!number) return http::kMalformed;
  const bool fits_int = *number <= std::numeric_limits<int>::max();
  text = fits_int ? BytesOf(static_cast<int>(*number)) : BytesOf(*number);
  return kOk;
}

// With `index`, walks through the headers of one name.
HRESULT FindHeader(std::string_view block, std::string_view name, unsigned long* index,
                   std::string& text) {
  const std::vector<std::string_view> values =
      http::HeaderValues(block, http::TakeUntil(name, ':'));
  const unsigned long wanted = index ? *index : 0;
  if (wanted >= values.size()) return http::kHeaderNotFound;
  text = values[wanted];
  if (index) ++*index;
  return kOk;
}

}  // namespace

HRESULT ZORHttpDriverBase::GetResponseHeaders(char** value, unsigned long* length,
                                              unsigned long* index, unsigned query,
                                              const char* name) {
  trace_.Info("\t%s", kWhere);
  const std::string& block = exchange_.raw_headers;
  const unsigned subject = query & ~kQueryFlagBits;
  if (block.empty() || !value || !length || (name != nullptr) != (subject == http::kQueryByName))
    return ZORArchReturnHR(trace_, kWhere, "ResponseHeader...", kInvalidArgument);
  *value = nullptr;
  *length = 0;

  std::string text;
  if (subject == http::kQueryRawHeaders) {
    text = block;
  } else if (subject == http::kQueryStatusText) {
    text = StatusText(response_.status);
  } else if (subject == http::kQueryStatusCode) {
    if (!block.starts_with("HTTP/1.") || response_.status == 0)
      return ZORArchReturnHR(trace_, kWhere, "VEKHTTP_QUERY_STATUS_CODE 2", http::kInvalidResponse);
    text = std::to_string(response_.status);
    if (index) *index = 0;
  } else {
    if (!name) name = HeaderName(subject);
    if (!name) return ZORArchReturnHR(trace_, kWhere, "default", http::kInvalidResponse);
    if (const HRESULT result = FindHeader(block, name, index, text); Failed(result)) return result;
  }

  const bool is_numeric = subject == http::kQueryStatusCode || subject == http::kQueryContentLength;
  if (is_numeric && (query & http::kQueryAsNumber)) {
    if (const HRESULT result = ConvertToNumber(text); Failed(result)) return result;
  }
  *value = http::NewText(text);
  *length = text.size();
  return kOk;
}
