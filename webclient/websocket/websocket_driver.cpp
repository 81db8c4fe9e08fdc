#include "webclient/websocket/websocket_driver.h"

#include "webclient/base/text.h"
#include "webclient/protocol/headers.h"
#include "webclient/sockets/tcp_socket.h"

using http::Opcode;

namespace {

std::string AsHttpUrl(std::string_view url) {
  constexpr std::string_view kScheme = "ws://";
  if (!url.starts_with(kScheme)) return std::string{url};
  return "http://" + std::string{url.substr(kScheme.size())};
}

std::optional<Opcode> MessageType(std::string_view name) {
  if (name == "WS_TEXT") return Opcode::kText;
  if (name == "WS_BINARY") return Opcode::kBinary;
  if (name == "WS_CLOSE") return Opcode::kClose;
  return std::nullopt;
}

}  // namespace

VEKHttpWSDriver::VEKHttpWSDriver(const char*, short mode, short)
    : starts_reader_{mode == kAutomaticReader} {
  trace_.Info("VEKHttpWSDriver::VEKHttpWSDriver");
}

VEKHttpWSDriver::~VEKHttpWSDriver() { trace_.Info("VEKHttpWSDriver::~VEKHttpWSDriver"); }

int VEKHttpWSDriver::GetType() const {
  trace_.Info("\tVEKHttpWSDriver::GetType z");
  return http::kWebSocketDriver;
}

HRESULT VEKHttpWSDriver::SetOptions(unsigned option, const void* value, unsigned long length) {
  if (option != VEKHTTP_OPTION_SET_CALLBACK || !value || length == 0) {
    trace_.Warning("\tVEKHttpWSDriver::SetOptions (E_INVALIDARG iBuffer <0x%p> iLen <%zd>)", value,
                   length);
    return kInvalidArgument;
  }
  if (length != sizeof(void*)) {
    trace_.Warning(
        "\tVEKHttpWDriver::SetOptions (E_INVALIDARG iLen for VEKHTTP_OPTION_SET_CALLBACK)");
    return kInvalidArgument;
  }
  reader_info_.SetReceiver(static_cast<VEKHttpAsyncObject*>(const_cast<void*>(value)));
  return kFalse;
}

HRESULT VEKHttpWSDriver::OpenRequest(const char* verb, const char* url, unsigned, const char**) {
  constexpr char kWhere[] = "VEKHttpWSDriver::OpenRequest";
  trace_.Info("%s", kWhere);
  if (state_ == State::kOpen || !url || std::string_view{http::TextOr(verb, "")} != "WS")
    return kFail;
  const std::optional<std::string> key = http::NewHandshakeKey();
  if (!key) return kFail;
  state_ = State::kNew;
  if (const HRESULT result = RequestUpgrade(AsHttpUrl(url), *key); Failed(result)) return result;

  const int status = inner_->response().status;
  if (status == http::kStatusNotFound) {
    trace_.Info("%s -> Echec (404)", kWhere);
    return http::kRefused;
  }
  if (status != http::kStatusSwitchingProtocols ||
      http::HeaderValue(inner_->raw_headers(), "Sec-WebSocket-Accept") !=
          http::HandshakeAnswer(*key)) {
    trace_.Info("%s -> Echec", kWhere);
    return kFail;
  }
  trace_.Info("%s -> Upgrade WS effectué", kWhere);
  sender_.Attach(&inner_->socket());
  state_ = State::kOpen;
  message_type_.reset();
  next_frame_ = Message::kWhole;
  has_stopped_reading_ = false;
  return kOk;
}

HRESULT VEKHttpWSDriver::RequestUpgrade(const std::string& url, const std::string& key) {
  reader_.reset();
  sender_.Attach(nullptr);
  inner_ = std::make_unique<ZORHttpKVDriver>(user_agent().c_str(), 1, 1);
  inner_->DoWithoutThreads();
  if (Failed(inner_->Connection(url.c_str()))) return kFail;
  const std::string lines =
      "Upgrade: websocket\r\nConnection: Upgrade\r\nOrigin: http://127.0.0.1\r\n"
      "Sec-Websocket-Key: " +
      key + "\r\nSec-Websocket-Version: 13\r\n";
  HRESULT result = inner_->OpenRequest("GET", url.c_str(), 0, nullptr);
  if (Succeeded(result)) result = inner_->AddRequestHeaders(lines.c_str(), http::kJoinWithComma);
  return Failed(result) ? result : inner_->SendRequest(nullptr, 0, 0);
}

HRESULT VEKHttpWSDriver::AddRequestHeaders(const char* text, unsigned) {
  if (!text) return kOk;
  if (state_ != State::kOpen) return kInvalidArgument;
  if (const std::optional<Opcode> type = MessageType(text)) message_type_ = type;
  return kOk;
}

HRESULT VEKHttpWSDriver::BeginSendRequest(int, unsigned long, int in_parts) {
  if (in_parts == 1 && next_frame_ == Message::kWhole) next_frame_ = Message::kFirstPart;
  return kOk;
}

HRESULT VEKHttpWSDriver::SendRequest(const char* data, unsigned long size, int is_whole) {
  trace_.Info("\tVEKHttpKVDriver::SendRequest");
  if ((!data || size == 0) && is_whole != 1) return BeginSendRequest(0, 0, 1);
  if (!data || size <= http::kLongestShortPayload) return SendAndStartReader(data, size);

  BeginSendRequest(0, 0, 1);
  for (std::string_view rest{data, size}; !rest.empty();) {
    const std::string_view part = rest.substr(0, http::kLongestShortPayload);
    if (const HRESULT result = SendAndStartReader(part.data(), part.size()); Failed(result)) {
      next_frame_ = Message::kWhole;
      return result;
    }
    rest.remove_prefix(part.size());
  }
  return SendRawData(nullptr, 0);
}

HRESULT VEKHttpWSDriver::SendAndStartReader(const char* data, unsigned long size) {
  if (const HRESULT result = SendRawData(data, size); Failed(result))
    return ZORArchReturnHR(trace_, "\tVEKHttpKVDriver::SendRequest", "SendRawData", result);
  return starts_reader_ ? FinalizeRequest() : kOk;
}

HRESULT VEKHttpWSDriver::SendRawData(const char* data, unsigned long size) {
  constexpr char kWhere[] = "\tVEKHttpWSDriver::SendRawData";
  trace_.Info("%s", kWhere);
  if (!inner_) return ZORArchReturnHR(trace_, kWhere, "Invalid param", kFail);
  ZORHttpSock& socket = inner_->socket();
  if (state_ != State::kOpen || !message_type_ || (!data && size != 0) ||
      Failed(socket.IsSocketAlive()))
    return ZORArchReturnHR(trace_, "VEKHttpWSDriver::SendRequest", "SendRequest", kInvalidArgument);

  // A close frame stands alone, even in the middle of a message.
  if (message_type_ == Opcode::kClose) {
    state_ = State::kCloseSent;
    next_frame_ = Message::kWhole;
  }
  const Opcode opcode = next_frame_ == Message::kLaterPart ? Opcode::kContinuation : *message_type_;
  const bool is_final = next_frame_ == Message::kWhole || !data;
  next_frame_ = is_final ? Message::kWhole : Message::kLaterPart;

  const HRESULT sent = sender_.Send(opcode, is_final, {data, size});
  return Failed(sent) ? ZORArchReturnHR(trace_, kWhere, "Send", sent) : kOk;
}

HRESULT VEKHttpWSDriver::CloseRequest() {
  AddRequestHeaders("WS_CLOSE", http::kJoinWithComma);
  return SendRequest(nullptr, 0, 1);
}

HRESULT VEKHttpWSDriver::DownloadEx(int, unsigned long* length, char** body, int*) {
  constexpr char kWhere[] = "\tVEKHttpWSDriver::DownloadEx";
  trace_.Info("%s", kWhere);
  if (state_ == State::kNew || !length || !body)
    return ZORArchReturnHR(trace_, kWhere, "Invalid param", kFail);
  http::BodyPiece message = reader_ ? reader_->Pop() : ReceiveMessage();
  *length = message.bytes.size();
  *body = message.bytes.Release();
  if (Failed(message.status)) return ZORArchReturnHR(trace_, kWhere, "Receive", message.status);
  if (!*body) *body = http::NewText("");
  return kOk;
}

http::BodyPiece VEKHttpWSDriver::ReceiveMessage() {
  http::BodyPiece message;
  HRESULT status = has_stopped_reading_ ? http::kDisconnected : kOk;
  for (http::Frame frame; Succeeded(status) && !frame.is_final;) {
    status = http::ReceiveFrame(inner_->socket(), sender_, frame);
    if (Succeeded(status) && frame.opcode == Opcode::kClose) status = http::kDisconnected;
    if (Succeeded(status) && !message.bytes.Append(std::move(frame.payload))) status = kOutOfMemory;
  }
  if (Succeeded(status)) return message;
  // After a frame that was not understood, nobody knows where the next one begins.
  has_stopped_reading_ = true;
  return http::BodyPiece::Failure(status);
}

HRESULT VEKHttpWSDriver::FinalizeRequest() {
  if (reader_ || state_ == State::kNew || has_stopped_reading_) return kOk;
  reader_ = std::make_unique<VEKThreadWSDownload>(inner_->socket(), sender_, reader_info_);
  if (reader_->Run() == 0) return kOk;
  reader_.reset();
  return kFail;
}

HRESULT VEKHttpWSDriver::ReleaseData() {
  constexpr char kWhere[] = "\tVEKHttpWSDriver::ReleaseData";
  trace_.Info("%s (%p)", kWhere, static_cast<void*>(this));
  if (!inner_) return ZORArchReturnHR(trace_, kWhere, "Invalid param", kFail);
  if (reader_) has_stopped_reading_ = true;
  reader_.reset();
  return kOk;
}
