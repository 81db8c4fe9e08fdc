#include "webclient/driver/socket_driver.h"

#include "system/strings/encoding/base64.h"
#include "webclient/base/text.h"
#include "webclient/driver/proxies.h"
#include "webclient/protocol/headers.h"
#include "webclient/protocol/secrets.h"
#include "webclient/protocol/url.h"
#include "webclient/protocol/url_coding.h"
#include "webclient/results.h"

namespace {

bool IsInterim(std::string_view headers) {
  http::ResponseHead head;
  return !http::ParseResponseHead(headers, head) &&
         http::IsOfClass(head.status, http::StatusClass::kInformational) &&
         head.status != http::kStatusSwitchingProtocols;
}

}  // namespace

ZORHttpKVDriver::ZORHttpKVDriver(const char* user_agent, short major, short minor)
    : ZORHttpKVDriver{std::make_unique<ZORHttpSock>(_DriverID + 1), user_agent, major, minor} {}

ZORHttpKVDriver::ZORHttpKVDriver(std::unique_ptr<ZORHttpSock> socket, const char* user_agent,
                                 short major, short minor)
    : ZORHttpDriverBase{std::move(socket), major, minor} {
  trace_.Info("VEKHttpKVDriver::VEKHttpKVDriver");
  ReadProxySettings(trace_);
  ManageUserAgent(user_agent, http::kPlainDriver);
}

ZORHttpKVDriver::~ZORHttpKVDriver() { trace_.Info("VEKHttpKVDriver::~VEKHttpKVDriver"); }

int ZORHttpKVDriver::GetType() const {
  trace_.Info("\tVEKHttpKVDriver::GetType");
  return http::kPlainDriver;
}

bool ZORHttpKVDriver::AddressesProxy() const {
  return !SpeaksTls() && ReadProxySettings(trace_).plain;
}

HRESULT ZORHttpKVDriver::Connect(const http::Endpoint& target) {
  return ConnectSocket(target, ReadProxySettings(trace_).plain);
}

HRESULT ZORHttpKVDriver::ConnectSocket(const http::Endpoint& target,
                                       const std::optional<http::Endpoint>& proxy) {
  socket_->SetOptions(VEKHTTP_OPTION_RECEIVE_TIMEOUT, &options_.receive_timeout,
                      sizeof options_.receive_timeout);
  socket_->SetOptions(VEKHTTP_OPTION_SEND_TIMEOUT, &options_.send_timeout,
                      sizeof options_.send_timeout);
  return socket_->Connect(target, proxy);
}

HRESULT ZORHttpKVDriver::CloseConnection() {
  socket_->CloseConnection();
  return kOk;
}

HRESULT ZORHttpKVDriver::Connection(const char* url) {
  if (!url) return http::kRefused;
  EndTransfer();
  exchange_.stage = Exchange::Stage::kNone;
  if (http::UrlParts parts; Succeeded(AnalysePath(url, parts))) return kOk;
  return ZORArchReturnHR(trace_, "VEKHttpKVDriver::Connection", "AnalysePath", http::kNoConnection);
}

HRESULT ZORHttpKVDriver::AnalysePath(const std::string& url, http::UrlParts& parts) {
  constexpr char kWhere[] = "VEKHttpKVDriver::AnalysePath";
  trace_.Info("\t%s", kWhere);
  if (!url.starts_with(SpeaksTls() ? "https://" : "http://"))
    return ZORArchReturnHR(trace_, kWhere, "AnalysePath", kInvalidArgument);
  if (url_is_encoded_) {
    encoded_url_ = url;
  } else if (Failed(http::CodeUrl(url, options_.url_encode_mode, encoded_url_))) {
    return ZORArchReturnHR(trace_, kWhere, "VEKSysCodeUrl", kInvalidArgument);
  }
  if (const HRESULT result = http::SplitUrl(encoded_url_, parts); Failed(result))
    return ZORArchReturnHR(trace_, kWhere, "VEKSysCrackUrl", result);
  if (!http::IsWord(parts.host))
    return ZORArchReturnHR(trace_, kWhere, "AnalysePath", kInvalidArgument);

  const http::Endpoint target{std::string{parts.host}, parts.port};
  trace_.Info("\t%s (Host : <%s> | Port : <%d>)", kWhere, target.host.c_str(), target.port);
  return ConnectUnlessConnected(target);
}

HRESULT ZORHttpKVDriver::ConnectUnlessConnected(const http::Endpoint& target) {
  // Traced as AnalysePath, of which this was once a part, so that its lines read as they always
  // did.
  constexpr char kWhere[] = "VEKHttpKVDriver::AnalysePath";
  socket_->SkipBufferedBody();
  if (socket_->target() == target && socket_->IsIdle()) return kOk;

  const bool was_connected = !socket_->target().host.empty();
  if (was_connected) trace_.Info("\t%s (No more connected...So reconnection)", kWhere);
  const HRESULT result = Connect(target);
  if (Succeeded(result)) return kOk;
  socket_->CloseConnection();
  // A server that cannot be trusted is not to be mistaken for one that cannot be reached.
  const bool concerns_tls = result == http::kCannotConnect || result == http::kTlsSetupFailed;
  return ZORArchReturnHR(trace_, kWhere, was_connected ? "IsSocketAlive" : "Connect",
                         concerns_tls ? result : http::kDisconnected);
}

HRESULT ZORHttpKVDriver::RequestCreate(const char* const* accept_types) {
  constexpr char kWhere[] = "VEKHttpKVDriver::RequestCreate";
  trace_.Info("\t%s", kWhere);
  if (!http::IsWord(exchange_.verb) || http::HasControl(user_agent()))
    return ZORArchReturnHR(trace_, kWhere, "RequestCreate", kInvalidArgument);
  std::string lines = extra_headers_;
  if (const HRESULT result = AddAcceptLine(accept_types, lines); Failed(result)) return result;

  http::UrlParts url;
  if (const HRESULT result = AnalysePath(url_, url); Failed(result)) return result;
  if (!url.user.empty() && !url.password.empty()) {
    const std::string_view credentials = url.user_info.substr(0, url.user_info.size() - 1);
    http::AddHeaders("Authorization: Basic " + EncodeBase64(credentials) + "\r\n",
                     http::kJoinWithComma, lines);
  }
  exchange_.head = StartOfHead(url) + lines;
  exchange_.stage = Exchange::Stage::kOpened;
  socket_->SetDumpsBodies(dumps_bodies_);
  return kOk;
}

std::string ZORHttpKVDriver::StartOfHead(const http::UrlParts& url) const {
  const bool addresses_proxy = AddressesProxy();
  std::string target;
  if (addresses_proxy) target.append(url.scheme).append(url.address);
  target.append(url.path.empty() ? "/" : url.path).append(url.extra);

  std::string head = exchange_.verb + ' ' + http::EscapeForRequestLine(target) + " HTTP/" +
                     std::to_string(version_.major) + '.' + std::to_string(version_.minor) +
                     "\r\nHost: " + url.ShortAddress() + "\r\nUser-Agent: " + user_agent() + "\r\n";
  if (request_flags_ & http::kKeepAlive)
    head += addresses_proxy ? "Proxy-Connection: Keep-Alive\r\n" : "Connection: Keep-Alive\r\n";
  return head;
}

HRESULT ZORHttpKVDriver::AddAcceptLine(const char* const* accept_types, std::string& lines) const {
  constexpr char kWhere[] = "VEKHttpKVDriver::RequestCreate";
  constexpr std::size_t kLongestLine = 512;
  if (!accept_types || !*accept_types || !**accept_types) return kOk;
  std::string line = "Accept: ";
  // Callers write their own separators.
  for (; *accept_types; ++accept_types) line += *accept_types;
  if (http::HasControl(line)) return ZORArchReturnHR(trace_, kWhere, "Accept", kInvalidArgument);
  line += http::kLineEnd;
  if (line.size() > kLongestLine) return ZORArchReturnOUTOFMEMORY(trace_, kWhere, "Accept too big");
  if (!http::HeaderValue(lines, "Accept")) lines += line;
  return kOk;
}

HRESULT ZORHttpKVDriver::AddRequestHeaders(const char* text, unsigned mode) {
  trace_.Info("\tVEKHttpKVDriver::AddRequestHeaders");
  if (!text) return kOk;
  if (exchange_.stage == Exchange::Stage::kHeadSent) return kInvalidArgument;
  const bool is_open = exchange_.stage == Exchange::Stage::kOpened;
  return http::AddHeaders(text, mode, is_open ? exchange_.head : extra_headers_);
}

HRESULT ZORHttpKVDriver::BeginSendRequest(int with_length, unsigned long length, int chunked) {
  constexpr char kWhere[] = "VEKHttpKVDriver::BeginSendRequest";
  trace_.Info("\t%s", kWhere);
  if (exchange_.stage == Exchange::Stage::kHeadSent)
    return FailStep(kWhere, "AddRequestHeaders", kInvalidArgument);
  if (exchange_.stage != Exchange::Stage::kOpened)
    return FailStep(kWhere, "(!CLIENT_CONNECTED...)", http::kDisconnected);

  std::string& head = exchange_.head;
  exchange_.is_chunked = with_length && chunked;
  if (with_length) {
    http::AddHeaders(chunked ? "Transfer-Encoding: chunked\r\n"
                             : "Content-Length: " + std::to_string(length) + "\r\n",
                     http::kJoinWithComma, head);
  }
  if (AddressesProxy() && !proxy_authorization_.empty())
    head += "Proxy-authorization: " + proxy_authorization_ + "\r\n";
  head += http::kLineEnd;

  // From here on the connection owes a response, and is unfit for another request until it is read.
  socket_->SetBodyType(http::BodyFraming::kUntilClose);
  const ssize_t sent = socket_->Send(head);
  if (trace_) {
    trace_.Info("\t%s REQUEST:[%s] send: rc = %zd\t errno = %zd", kWhere,
                http::HideInHeaders(head).c_str(), sent, sent < 0 ? -sent : 0);
  }
  if (sent < 0) return FailStep(kWhere, "_RequestLen", http::kHeadNotSent);
  exchange_.stage = Exchange::Stage::kHeadSent;
  return kOk;
}

HRESULT ZORHttpKVDriver::KVHttpInternetWriteFile(std::string_view bytes) {
  constexpr char kWhere[] = "VEKHttpKVDriver::KVHttpInternetWriteFile";
  if (exchange_.stage != Exchange::Stage::kHeadSent)
    return ZORArchReturnHR(trace_, kWhere, "!CLIENT_CONNECTED...", http::kDisconnected);
  const ssize_t sent = socket_->Send(bytes);
  return sent < 0 ? ZORArchReturnHR(trace_, kWhere, "Send", static_cast<int>(sent)) : kOk;
}

HRESULT ZORHttpKVDriver::CloseRequest() {
  constexpr char kWhere[] = "VEKHttpKVDriver::CloseRequest";
  trace_.Info("\t%s", kWhere);
  if (exchange_.close_result) return *exchange_.close_result;
  if (exchange_.stage != Exchange::Stage::kHeadSent) {
    if (socket_->target().host.empty()) return FailStep(kWhere, "CloseRequest", kFail);
    return FailStep(kWhere, "!CLIENT_CONNECTED...", http::kDisconnected);
  }

  const HRESULT result = ReceiveResponse();
  exchange_.close_result = result;
  if (Failed(result)) return FailStep(kWhere, "AfterSend", result);
  exchange_.stage = Exchange::Stage::kAnswered;
  if (!request_prepared_) StartThreads();
  return kOk;
}

HRESULT ZORHttpKVDriver::ReceiveResponse() {
  if (exchange_.is_chunked) {
    const ssize_t sent = options_.perf.TimeWrite([&] { return socket_->Send("0\r\n\r\n"); });
    if (sent < 0) {
      return ZORArchReturnGetLastError(trace_, "VEKHttpKVDriver::CloseRequest", "Send LastChunk",
                                       static_cast<int>(-sent));
    }
  }
  if (const HRESULT result = GetRawResponseHeaders(); Failed(result)) return result;
  if (const HRESULT result = AfterSend(exchange_.raw_headers, exchange_.verb); Failed(result))
    return result;
  AnnounceBody();
  // Whatever the server says, it has not received the whole upload.
  return http::IsOfClass(response_.status, http::StatusClass::kSuccess) ? exchange_.upload_result
                                                                        : kOk;
}

HRESULT ZORHttpKVDriver::GetRawResponseHeaders() {
  std::string& headers = exchange_.raw_headers;
  std::size_t total = 0;
  do {
    const HRESULT result = total > ZORBaseSock::kLongestHead ? http::kReceiveFailed
                                                             : socket_->GetResponseHeader(headers);
    if (Failed(result)) {
      return ZORArchReturnHR(trace_, "VEKHttpKVDriver::GetRawResponseHeaders",
                             "(Pas de header de reponse)", result);
    }
    total += headers.size();
  } while (IsInterim(headers));

  if (trace_) {
    trace_.Info("\tVEKHttpDriverBase::GetRawResponseHeaders HeaderLen=<%zd> Headers:[\n%s]",
                headers.size(), http::HideInHeaders(headers).c_str());
  }
  ZORArchKeyToLower(headers.data());
  return kOk;
}

void ZORHttpKVDriver::AnnounceBody() {
  const bool is_bodiless = exchange_.verb == "HEAD" || response_.status == http::kStatusNoContent ||
                           response_.status == http::kStatusNotModified;
  if (is_bodiless) {
    socket_->SetBodyType(http::BodyFraming::kByLength, 0);
  } else {
    socket_->SetBodyType(response_.framing, response_.content_length);
  }
  if (!response_.is_persistent || Failed(exchange_.upload_result)) socket_->MarkClosed();
}

HRESULT ZORHttpKVDriver::Authenticate(std::string_view headers) {
  constexpr char kWhere[] = "VEKHttpKVDriver::Authenticate";
  trace_.Info("\t%s", kWhere);
  const bool is_for_proxy = response_.status == http::kStatusProxyAuthentication;
  if (is_for_proxy && !proxy_authorization_.empty()) return kOk;

  std::optional<std::string_view> challenge =
      http::HeaderValue(headers, is_for_proxy ? "Proxy-Authenticate" : "WWW-Authenticate");
  if (!challenge) return ZORArchReturnHR(trace_, kWhere, "Authenticate", http::kInvalidResponse);
  const std::string scheme{http::TakeUntil(*challenge, ' ')};
  if (scheme.empty()) return ZORArchReturnHR(trace_, kWhere, "realm", http::kInvalidResponse);

  std::string credentials;
  const HRESULT result = GetCredentials(url_.c_str(), response_.status, scheme.c_str(),
                                        std::string{*challenge}.c_str(), &credentials);
  if (result != kOk) return ZORArchReturnHR(trace_, kWhere, "GetCredentials", result);
  if (is_for_proxy) proxy_authorization_ = scheme + ' ' + credentials;
  return kOk;
}
