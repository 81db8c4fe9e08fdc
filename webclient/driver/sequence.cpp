// How ZORHttpDriver runs a one-shot request, from the first send to the last redirect.

#include <utility>

#include "webclient/base/process.h"
#include "webclient/base/text.h"
#include "webclient/driver/driver.h"
#include "webclient/protocol/headers.h"
#include "webclient/protocol/secrets.h"
#include "webclient/protocol/url.h"

namespace {

constexpr char kWhere[] = "VEKHttpDriver::InternalHttpSendDataEx";
constexpr unsigned kMostResends = 10;
constexpr unsigned kMostAuthenticatedResends = 2;

const char* ContentTypeLine(tagTypeFormat format) {
  switch (format) {
    case kFormatForm:
      return "Content-Type: application/x-www-form-urlencoded\r\n";
    case kFormatHtml:
      return "Content-Type: text/HTML\r\n";
    case kFormatXml:
      return "Content-Type: text/xml\r\n";
    case kFormatXmlUtf8:
      return "Content-Type: text/xml;charset=utf-8\r\n";
    case kFormatBinary:
      return "Content-Type: application/octetstream\r\n";
    case kFormatNoBody:
    case kFormatUntyped:
      return nullptr;
    default:
      return "Content-Type: text/plain\r\n";
  }
}

void DropBody(const http::Outputs& outputs) {
  if (outputs.body) delete[] std::exchange(*outputs.body, nullptr);
  if (outputs.length) *outputs.length = 0;
}

}  // namespace

HRESULT ZORHttpDriver::HttpSendDataEx(const http::Request& request, const http::Outputs& outputs) {
  if (!IsSendCallBackCapable()) return InternalHttpSendDataEx(request, outputs);
  // The callback supplies the body, and the caller's is gone by the time it would be sent.
  return SendOnCallbackThread({.verb = request.verb,
                               .url = request.url,
                               .flags = request.flags,
                               .headers = request.headers,
                               .format = request.format});
}

HRESULT ZORHttpDriver::InternalHttpSendDataEx(const http::Request& request,
                                              const http::Outputs& outputs) {
  request_prepared_ = true;
  HRESULT result = CheckRequest(request);
  if (Succeeded(result)) {
    DropBody(outputs);
    result = SendUntilAnswered(request);
  }
  if (Succeeded(result)) result = ReadAnswer(outputs);

  bool leaves_body = Succeeded(result);
  if (Succeeded(result) && !IsAccepted()) {
    result = ZORArchReturnHR(trace_, kWhere, "HttpSendDataEx exit", -response_.status);
    if (!options_.keep_error_body) {
      DropBody(outputs);
      // A callback would take the error page for the body it asked for, so it hears the status.
      leaves_body = !http::AsksForResend(response_.status) && !options_.async_object;
    }
  }

  // Once the threads are off, a callback may use this driver for its next request.
  InitHeaders();
  if (leaves_body) {
    StartThreads();
  } else {
    AbandonRequest(result);
  }
  return result;
}

void ZORHttpDriver::InitHeaders() {
  extra_headers_.clear();
  request_prepared_ = false;
  resend_count_ = 0;
  url_is_encoded_ = false;
  options_.body_mode = http::kReadBody;
}

HRESULT ZORHttpDriver::CheckRequest(const http::Request& request) const {
  if (request.url.empty() || IsOffline())
    return ZORArchReturnHR(trace_, kWhere, "Url || Offline", kInvalidArgument);
  const bool refuses_body = request.format == kFormatNoBody;
  const bool has_stray_data = request.data && (refuses_body || request.streamer);
  const bool has_stray_size = request.size != 0 && (refuses_body || !request.data);
  if (has_stray_data || has_stray_size)
    return ZORArchReturnHR(trace_, kWhere, "Other args error", kInvalidArgument);
  return kOk;
}

bool ZORHttpDriver::IsOffline() const {
  trace_.Info("\tVEKHttpDriver::IsOffline");
  if (VEKHttpIsInExit()) {
    trace_.Error(http::Here(), "\tVEKHttpDriver::IsOffline NO HTTP IN EXIT");
    return true;
  }
  const bool offline = http::ApplicationArgument("offline").has_value();
  trace_.Info("\tVEKHttpDriver::IsOffline WorkOffline=<%s>", offline ? "true" : "false");
  return offline;
}

HRESULT ZORHttpDriver::SendUntilAnswered(const http::Request& request) {
  std::string caller_headers = std::move(extra_headers_);
  std::string url = request.url;
  for (resend_count_ = 0;; ++resend_count_) {
    extra_headers_ = caller_headers;
    const HRESULT result = SendOnce(request, url);
    if (resend_count_ == kMostResends) return result;
    if (Failed(result)) {
      if (request.streamer || !IsResendRequest(result)) return result;
      continue;
    }
    if ((request.flags & http::kNoAutoResend) || !http::AsksForResend(response_.status)) return kOk;
    if (!IsHttpRedirect(response_.status)) continue;
    if (RedirectChangesScheme()) return kOk;

    url = *last_redirect_url_;
    url_is_encoded_ = true;
    if (!http::IsSameOrigin(url, encoded_url_)) {
      http::RemoveHeader(caller_headers, "Authorization");
      http::RemoveHeader(caller_headers, "Cookie");
    }
  }
}

HRESULT ZORHttpDriver::SendOnce(const http::Request& request, std::string url) {
  if (trace_) trace_.Info("\t%s url=<%s>", kWhere, http::HideInUrls(url).c_str());
  if (Failed(PreModificationOnUrl(url)))
    return ZORArchReturnHR(trace_, kWhere, "PreModificationOnUrl", kInvalidArgument);
  int flags = request.flags;
  if (resend_count_ > kMostAuthenticatedResends) flags |= http::kNoAuthentication;

  HRESULT result = kOk;
  const auto passes = [&](const char* step, HRESULT outcome) {
    if (Failed(outcome)) result = ZORArchReturnHR(trace_, kWhere, step, outcome);
    return Succeeded(outcome);
  };
  const auto add = [&](const char* lines) {
    return AddRequestHeaders(lines, http::kJoinWithComma);
  };
  if (passes("OpenRequest", OpenRequest(request.verb.c_str(), url.c_str(), flags, nullptr)) &&
      passes("AddRequestHeaders(ContentType)", add(ContentTypeLine(request.format))) &&
      passes("AddRequestHeaders(iHeaders)",
             add(request.headers.empty() ? nullptr : request.headers.c_str())) &&
      passes("SendRequest", SendBody(request)) && passes("CloseRequest", CloseRequest())) {
    trace_.Info("\t%s verb=<%s>, httprc=<%i>, flags=<%x>", kWhere, request.verb.c_str(),
                response_.status, flags);
  }
  return result;
}

HRESULT ZORHttpDriver::SendBody(const http::Request& request) {
  if (request.streamer) return SendRequest(request.streamer);
  const bool has_body = request.format != kFormatNoBody;
  if (IsSendCallBackCapable()) return SendRequestAsync(has_body);
  return SendRequest(request.data, request.size, has_body);
}

HRESULT ZORHttpDriver::ReadAnswer(const http::Outputs& outputs) {
  if (outputs.keep_alive) *outputs.keep_alive = !response_.asks_to_close;
  if (!outputs.body || options_.body_mode != http::kReadBody || options_.async_object ||
      http::AsksForResend(response_.status))
    return kOk;

  unsigned long length = 0;
  if (const HRESULT result = GetBody(0, &length, outputs.body); Failed(result))
    return ZORArchReturnHR(trace_, kWhere, "AfterSend", result);
  if (length > 0) Trace({*outputs.body, length});
  if (outputs.length) *outputs.length = length;
  return kOk;
}

bool ZORHttpDriver::IsAccepted() const {
  if (http::IsOfClass(response_.status, http::StatusClass::kSuccess)) return true;
  return IsHttpRedirect(response_.status) && (request_flags_ & http::kNoAutoResend);
}

// A driver speaks one scheme, so such a redirect is for the caller to follow.
bool ZORHttpDriver::RedirectChangesScheme() const {
  return !last_redirect_url_->starts_with(encoded_url_.substr(0, encoded_url_.find(':') + 1));
}
