#include "webclient/protocol/response_head.h"

#include "webclient/base/text.h"
#include "webclient/protocol/headers.h"

bool IsHttpRedirect(int status) {
  using enum http::Status;
  return status == kStatusMovedPermanently || status == kStatusFound || status == kStatusSeeOther ||
         status == kStatusTemporaryRedirect || status == kStatusPermanentRedirect;
}

bool IsHttpRedirectSameMethod(int status) {
  using enum http::Status;
  return status == kStatusSeeOther || status == kStatusNotModified ||
         status == kStatusTemporaryRedirect || status == kStatusPermanentRedirect;
}

namespace http {
namespace {

const char* ParseStatusLine(std::string_view line, ResponseHead& head) {
  constexpr std::string_view kProtocol = "HTTP/";
  if (!line.starts_with(kProtocol)) return "(HTTP/)";
  line.remove_prefix(kProtocol.size());
  const std::string_view version = TakeUntil(line, ' ');
  if (version.size() < 2 || version[1] != '.') return "(lDupResp)";

  line = TrimBlanks(line);
  const std::string_view code = TakeUntil(line, ' ');
  const std::optional<std::uint64_t> status = ParseUnsigned(code);
  if (!IsDigit(version[0]) || version[0] == '0' || !status || code.size() != 3 || code[0] == '0')
    return "(version|HttpRC)";
  head.status = static_cast<int>(*status);
  head.is_persistent = version != "1.0";
  return nullptr;
}

const char* ParseFraming(std::string_view block, ResponseHead& head) {
  if (HeaderMentions(block, "Transfer-Encoding", "chunked")) {
    head.framing = BodyFraming::kChunked;
    return nullptr;
  }
  for (const std::string_view text : HeaderValues(block, "Content-Length")) {
    const std::optional<std::uint64_t> length = ParseUnsigned(text);
    const bool is_repeated = head.framing == BodyFraming::kByLength;
    if (!length || (is_repeated && *length != head.content_length)) return "(Content-Length)";
    head.framing = BodyFraming::kByLength;
    head.content_length = *length;
  }
  return nullptr;
}

}  // namespace

bool AsksForResend(int status) {
  return IsHttpRedirect(status) || status == kStatusUnauthorized ||
         status == kStatusProxyAuthentication;
}

const char* ParseResponseHead(std::string_view block, ResponseHead& head) {
  head = {};
  if (const char* const flaw = ParseStatusLine(TakeLine(block), head)) return flaw;
  head.asks_to_close = HeaderMentions(block, "Connection", "close") ||
                       HeaderMentions(block, "Proxy-Connection", "close");
  head.is_persistent = !head.asks_to_close &&
                       (head.is_persistent || HeaderMentions(block, "Connection", "keep-alive"));
  head.is_text = HeaderMentions(block, "Content-Type", "text/");
  return ParseFraming(block, head);
}

}  // namespace http
