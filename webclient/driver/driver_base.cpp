// Opening and sending a request in ZORHttpDriverBase.

#include "webclient/driver/driver_base.h"

#include <algorithm>
#include <cstdio>

#include "webclient/base/process.h"
#include "webclient/base/text.h"
#include "webclient/cookies/cookies.h"
#include "webclient/protocol/url.h"
#include "webclient/results.h"
#include "webclient/sockets/tcp_socket.h"

namespace {

// Error numbers after which a send is repeated: at once, or after the user has seen them.
constexpr unsigned kForceRetry = 12032;
constexpr unsigned kCertificateErrors[] = {12014, 12037, 12038, 12039, 12041, 12042,
                                           12044, 12045, 12052, 12054, 12055, 12170};
constexpr unsigned kProxyScriptErrors[] = {12166, 12167, 12168};

std::string FrameChunk(std::string_view bytes) {
  char size[sizeof "ffffffffffffffff\r\n"];
  std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  return std::string{size}.append(bytes).append(http::kLineEnd);
}

}  // namespace

ZORHttpDriverBase::ZORHttpDriverBase(std::unique_ptr<ZORHttpSock> socket, short major, short minor)
    : socket_{std::move(socket)} {
  InitializeRegKeys(trace_);
  if (major == 1 || minor <= 1) version_ = {major, minor};
}

ZORHttpDriverBase::~ZORHttpDriverBase() { ZORHttpDriverBase::ReleaseFromClient(); }

HRESULT ZORHttpDriverBase::GetOptions(unsigned option, void* value, unsigned long* length) {
  return options_.Get(option, value, length, trace_);
}

HRESULT ZORHttpDriverBase::SetOptions(unsigned option, const void* value, unsigned long length) {
  return options_.Set(option, value, length, trace_);
}

HRESULT ZORHttpDriverBase::FailStep(const char* where, const char* what, HRESULT result) {
  result = ZORArchReturnHR(trace_, where, what, result);
  if (!request_prepared_) AbandonRequest(result);
  return result;
}

bool ZORHttpDriverBase::IsBodyVerb() const {
  return exchange_.verb == "POST" || exchange_.verb == "PUT" || exchange_.verb == "PATCH";
}

bool ZORHttpDriverBase::IsHttps() const { return url_.starts_with("https:"); }

HRESULT ZORHttpDriverBase::OpenRequest(const char* verb_text, const char* url_text, unsigned flags,
                                       const char** accept_types) {
  constexpr char kWhere[] = "VEKHttpDriverBase::OpenRequest";
  trace_.Info("\t%s", kWhere);
  // Copies, because the URL may be the one that GetLastRedirectUrl gave.
  const std::string verb = http::TextOr(verb_text, "");
  const std::string url = http::TextOr(url_text, "");
  if (!request_prepared_ && IsSendCallBackCapable())
    return SendOnCallbackThread({.verb = verb, .url = url, .flags = static_cast<int>(flags)});

  HRESULT result = kOk;
  if (resend_count_ == 0 && !async_sending_) {
    const bool expects_body = uses_threads_ && verb != "HEAD";
    result = GetThreads(expects_body, expects_body && options_.async_object);
  }
  exchange_ = {.verb = verb};
  response_ = {};
  request_flags_ = static_cast<int>(flags);
  url_.clear();
  last_redirect_url_.reset();
  if (Succeeded(ManageRelativePath(url, url_))) last_redirect_url_ = url_;

  constexpr const char* kAnyType[] = {"*/*", nullptr};
  const char* const* const accepted = accept_types ? accept_types : kAnyType;
  if (Succeeded(result)) result = RequestCreate(verb == "PUT" ? nullptr : accepted);
  extra_headers_.clear();
  if (Failed(result)) return FailStep(kWhere, "KVHttpOpenRequest | RequestCreate", result);
  result = AddStoredCookies();
  return Failed(result) ? FailStep(kWhere, "AddRequestHeaders", result) : kOk;
}

HRESULT ZORHttpDriverBase::AddStoredCookies() {
  const std::optional<std::string> line = http::CookieText(url_, nullptr, http::kCookieHeader);
  return line ? AddRequestHeaders(line->c_str(), http::kJoinWithSemicolon) : kOk;
}

HRESULT ZORHttpDriverBase::SendRequest(const char* data, unsigned long size, int has_body) {
  constexpr char kWhere[] = "VEKHttpDriverBase::SendRequest";
  trace_.Info("\t%s (iBuffer <0x%p> Size <%zd>, Verb <%d>)", kWhere, static_cast<const void*>(data),
              size, IsBodyVerb());
  const std::string_view bytes = data ? std::string_view{data, size} : std::string_view{};
  const bool chunked = IsBodyVerb() && !has_body;
  // Bytes that no header announces would be taken for another request.
  const bool with_length = chunked || has_body || !bytes.empty();
  if (const HRESULT result = BeginSendRequest(with_length, size, chunked); Failed(result))
    return FailStep(kWhere, "BeginSendRequest", result);

  const bool caller_goes_on = IsBodyVerb() && has_body != 1;
  exchange_.upload_result = WriteBody(bytes);
  // A TLS server that hangs up on an upload has often said why.
  if (Failed(exchange_.upload_result) && (caller_goes_on || !IsHttps()))
    return FailStep(kWhere, "SendRawData", exchange_.upload_result);
  return caller_goes_on ? kOk : CloseRequest();
}

HRESULT ZORHttpDriverBase::SendRequest(VEKSysHttpStreamer* streamer) {
  constexpr char kWhere[] = "VEKHttpDriverBase::SendRequest (Streamer)";
  trace_.Info("\tVEKHttpDriverBase::SendRequest (Streamer: %p)", static_cast<void*>(streamer));
  if (!streamer) return ZORArchReturnHR(trace_, kWhere, "iStreamer", kInvalidArgument);

  streamer->SetDriver(this);
  const HRESULT streamed = PullStream(*streamer);
  streamer->SetDriver(nullptr);
  if (Failed(streamed)) return FailStep(kWhere, "Stream", streamed);

  const bool is_one_shot = request_prepared_;
  if (const HRESULT result = CloseRequest(); Failed(result)) return result;
  if (!is_one_shot || !http::AsksForResend(response_.status)) return kOk;
  const HRESULT rewound = streamer->Restart();
  return request_flags_ & http::kNoAutoResend ? kOk : std::min(rewound, kOk);
}

HRESULT ZORHttpDriverBase::PullStream(VEKSysHttpStreamer& streamer) {
  std::uint64_t length = 0;
  int chunked = 0;
  HRESULT result = streamer.GetLength(length, chunked);
  if (Succeeded(result)) result = BeginSendRequest(1, length, chunked);
  int state = VEKSysHttpStreamer::kMoreToCome;
  while (Succeeded(result) && state == VEKSysHttpStreamer::kMoreToCome) {
    std::uint64_t count = 0;
    result = streamer.SendNext(count, state);
    if (Succeeded(result)) result = exchange_.upload_result;
  }
  return Succeeded(result) && state == VEKSysHttpStreamer::kAbort ? kFail : result;
}

HRESULT ZORHttpDriverBase::SendRequestAsync(int has_body) {
  trace_.Info("\tVEKThreadHttpCallback::ModeWrite");
  VEKHttpAsyncObject& source = *options_.async_object;
  sendInfo info;
  if (!source.IsChunkSend()) {
    const HRESULT result = source.SendCallBack(0, &info);
    return Failed(result) ? result : SendRequest(info.data, info.length, has_body);
  }
  if (const HRESULT result = SendRequest(nullptr, 0, 0); Failed(result)) return result;
  for (;; info = {.total = info.total + info.length}) {
    if (const HRESULT result = source.SendCallBack(0, &info); Failed(result)) return result;
    const HRESULT result = SendRawData(info.data, info.length);
    if (Failed(result) || !info.data || info.length == 0) return result;
  }
}

HRESULT ZORHttpDriverBase::SendRawData(const char* data, unsigned long size) {
  constexpr char kWhere[] = "VEKHttpDriverBase::SendRawData";
  trace_.Info("\t%s (Buffer <0x%p> Len <%zd>)", kWhere, static_cast<const void*>(data), size);
  if (data && size != 0) {
    const HRESULT result = WriteBody({data, size});
    if (Failed(result)) return FailStep(kWhere, "Send", exchange_.upload_result = result);
    trace_.Info("\t%s (OK)", kWhere);
    return kOk;
  }
  if (const HRESULT result = CloseRequest(); Failed(result))
    return ZORArchReturnHR(trace_, kWhere, "CloseRequest", result);
  trace_.Info("\t%s (OK)", kWhere);
  const int status = response_.status;
  return http::IsOfClass(status, http::StatusClass::kSuccess) ||
                 http::IsOfClass(status, http::StatusClass::kRedirection)
             ? kOk
             : -status;
}

HRESULT ZORHttpDriverBase::WriteBody(std::string_view bytes) {
  constexpr std::size_t kLargestPiece = 65515;
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kLargestPiece);
    const HRESULT result = options_.perf.TimeWrite([&] {
      return exchange_.is_chunked ? KVHttpInternetWriteFile(FrameChunk(piece))
                                  : KVHttpInternetWriteFile(piece);
    });
    if (Failed(result)) return result;
    bytes.remove_prefix(piece.size());
  }
  return kOk;
}

bool ZORHttpDriverBase::IsResendRequest(HRESULT error) {
  const unsigned number = static_cast<std::uint16_t>(error);
  trace_.Info("\tVEKHttpDriverBase::IsResendRequest %x", number);
  const bool is_for_user = IsHttps() ? std::ranges::count(kCertificateErrors, number) > 0
                                     : std::ranges::count(kProxyScriptErrors, number) > 0;
  if (is_for_user) DisplayDlg(number);
  return is_for_user || number == kForceRetry;
}

void ZORHttpDriverBase::DisplayDlg(unsigned) { trace_.Info("\tVEKHttpDriverBase::DisplayDlg"); }
