#include "webclient/sockets/tcp_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "webclient/base/process.h"
#include "webclient/base/text.h"
#include "webclient/constants.h"
#include "webclient/protocol/url.h"
#include "webclient/results.h"

namespace {

using Addresses = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

constexpr int kTimeoutSize = sizeof(std::uint32_t);

std::string FindLocalHostName(const http::Trace& trace) {
  if (http::EnvironmentText("VEKHttpDisableLocalhost")) return {};
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, HOST_NAME_MAX) == 0) return name;
  trace.Error(http::Here(), "\tVEKHttpSock::Connect (GetComputerNameA Error 0x%x)", errno);
  return {};
}

// This machine's own name need not be known to the resolver.
http::Endpoint DirectEndpoint(const http::Endpoint& target, const http::Trace& trace) {
  static const auto& local_name = *new std::string{FindLocalHostName(trace)};
  const bool is_local = !local_name.empty() && http::EqualsIgnoringCase(target.host, local_name);
  return {is_local ? "localhost" : target.host, target.port};
}

Addresses Resolve(const http::Endpoint& peer, const http::Trace& trace) {
  static const long family = http::EnvironmentNumber("VEKHttpProtocol").value_or(AF_UNSPEC);
  addrinfo hints{};
  hints.ai_family = static_cast<int>(family);
  hints.ai_socktype = SOCK_STREAM;
  const std::string name{http::WithoutBrackets(peer.host)};
  addrinfo* found = nullptr;
  const int error = getaddrinfo(name.c_str(), std::to_string(peer.port).c_str(), &hints, &found);
  trace.Info("\tVEKHttpSock::Connect() getaddrinfo (%s:%d) => ret=%d", name.c_str(), peer.port,
             error);
  if (error != 0) {
    trace.Error(http::Here(), "\tVEKHttpSock::Connect() : getaddrinfo error %d %s", error,
                gai_strerror(error));
  }
  return {error == 0 ? found : nullptr, freeaddrinfo};
}

bool IsTimeoutOption(unsigned option) {
  return option == VEKHTTP_OPTION_CONNECT_TIMEOUT || option == VEKHTTP_OPTION_SEND_TIMEOUT ||
         option == VEKHTTP_OPTION_RECEIVE_TIMEOUT;
}

}  // namespace

ZORHttpSock::ZORHttpSock(unsigned driver_id) : ZORBaseSock{driver_id} {
  trace_.Info("VEKHttpSock::VEKHttpSock");
}

ZORHttpSock::~ZORHttpSock() { trace_.Info("VEKHttpSock::~VEKHttpSock"); }

HRESULT ZORHttpSock::Connect(const http::Endpoint& target,
                             const std::optional<http::Endpoint>& proxy) {
  trace_.Info("\tVEKHttpSock::Connect");
  CloseConnection();
  Init();
  if (target.host.empty()) return http::kRefused;
  target_ = target;

  const Addresses addresses = Resolve(proxy ? *proxy : DirectEndpoint(target, trace_), trace_);
  if (!addresses)
    return ZORArchReturnHR(trace_, "VEKHttpSock::Connect()", "getaddrinfo", http::kNameNotResolved);

  int error = 0;
  for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
    error = ConnectTo(*address);
    if (error == ECONNREFUSED || error == EINTR) {
      trace_.Warning("\tVEKHttpSock::Connect() : RETRY CONNECTION ONLY ONCE");
      error = ConnectTo(*address);
    }
    if (error == 0) {
      open_ = true;
      return kOk;
    }
  }
  trace_.Error(http::Here(), "\tVEKHttpSock::Connect() /socket/connect Error=<%d>", error);
  CloseConnection();
  return kFail;
}

int ZORHttpSock::ConnectTo(const addrinfo& address) {
  ZORSysDescriptor descriptor{
      socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol)};
  if (!descriptor) return errno;
  SetDescriptor(std::move(descriptor));
  if (interrupted_) return ECANCELED;

  const int enabled = 1;
  setsockopt(descriptor_.get(), IPPROTO_TCP, TCP_NODELAY, &enabled, sizeof enabled);
  ApplyTimeout(SO_RCVTIMEO, "SO_RCVTIMEO", receive_timeout_);
  ApplyTimeout(SO_SNDTIMEO, "SO_SNDTIMEO", send_timeout_);
  if (connect(descriptor_.get(), address.ai_addr, address.ai_addrlen) == 0) return 0;
  const int error = errno;
  trace_.Error(http::Here(), "\tVEKHttpSock::Connect() Error=<0x%x><%s>", error,
               std::strerror(error));
  return error;
}

void ZORHttpSock::ApplyTimeout(int socket_option, const char* name,
                               std::uint32_t milliseconds) const {
  const timeval timeout{.tv_sec = milliseconds / 1000, .tv_usec = milliseconds % 1000 * 1000};
  if (setsockopt(descriptor_.get(), SOL_SOCKET, socket_option, &timeout, sizeof timeout) != 0)
    trace_.Error(http::Here(), "\tVEKHttpSock::Connect() / %s %d", name, errno);
}

HRESULT ZORHttpSock::ConnectHTTP(const http::Endpoint& proxy) {
  trace_.Info("\tVEKHttpSock::ConnectHTTP (Host:<%s>:<%d> from ProxyHost:<%s>:%d)",
              target_.host.c_str(), target_.port, proxy.host.c_str(), proxy.port);
  const ssize_t sent = Send("CONNECT " + target_.host + ':' + std::to_string(target_.port) +
                            " HTTP/1.0\r\n"
                            "User-Agent: HTTP-KV-Proxy\r\n"
                            "Proxy-Connection: Keep-Alive\r\n"
                            "Content-Length: 0\r\n"
                            "Host: " +
                            target_.host + "\r\nPragma: no-cache\r\n\r\n");
  if (sent < 0) return static_cast<HRESULT>(sent);

  std::string answer;
  if (const HRESULT result = GetResponseHeader(answer); Failed(result)) return result;
  http::ResponseHead head;
  const bool is_granted = !http::ParseResponseHead(answer, head) &&
                          http::IsOfClass(head.status, http::StatusClass::kSuccess);
  // Bytes that the proxy adds to its answer would pass for the server's.
  if (is_granted && !HasBufferedBytes()) return kOk;
  return ZORArchReturnHR(trace_, "VEKHttpSock::ConnectHTTP", "CONNECT", http::kCannotConnect);
}

void ZORHttpSock::CloseConnection() {
  open_ = false;
  SetDescriptor({});
}

void ZORHttpSock::SetDescriptor(ZORSysDescriptor descriptor) {
  const std::lock_guard lock{descriptor_mutex_};
  descriptor_ = std::move(descriptor);
}

void ZORHttpSock::Interrupt() {
  const std::lock_guard lock{descriptor_mutex_};
  interrupted_ = true;
  if (descriptor_) shutdown(descriptor_.get(), SHUT_RDWR);
}

void ZORHttpSock::Resume() {
  if (!interrupted_) return;
  CloseConnection();
  interrupted_ = false;
}

ssize_t ZORHttpSock::SendOnce(std::string_view bytes, int flags) const {
  const ssize_t count =
      TEMP_FAILURE_RETRY(send(descriptor_.get(), bytes.data(), bytes.size(), flags | MSG_NOSIGNAL));
  return count < 0 ? -errno : count;
}

ssize_t ZORHttpSock::ReceiveOnce(std::span<char> into, int flags) const {
  if (interrupted_) return -ECANCELED;
  const ssize_t count =
      TEMP_FAILURE_RETRY(recv(descriptor_.get(), into.data(), into.size(), flags));
  if (count < 0) return -errno;
  // An interruption must not pass for the end of a body that runs until the connection closes.
  return count == 0 && interrupted_ ? -ECANCELED : count;
}

ssize_t ZORHttpSock::Send(std::string_view bytes) {
  constexpr std::size_t kLargestSend = 64000;
  for (std::string_view rest = bytes; !rest.empty();) {
    const ssize_t count = SendOnce(rest.substr(0, kLargestSend), 0);
    if (count < 0) {
      trace_.Error(http::Here(), "\tVEKHttpSock::send(buff=<%p>, len=<%zd>) : send error %zd",
                   static_cast<const void*>(bytes.data()), bytes.size(), -count);
      return count;
    }
    rest.remove_prefix(count);
  }
  return std::ssize(bytes);
}

ssize_t ZORHttpSock::ReceiveNetwork(std::span<char> into) {
  const ssize_t count = ReceiveOnce(into, 0);
  if (count <= 0) MarkClosed();
  if (count < 0)
    trace_.Error(http::Here(), "\tVEKHttpSock::ReceiveNetwork() : recv error %zd", -count);
  return count;
}

ZORHttpSock::Pending ZORHttpSock::Peek() {
  char byte = 0;
  const ssize_t count = ReceiveOnce({&byte, 1}, MSG_PEEK | MSG_DONTWAIT);
  if (count > 0) return Pending::kBytes;
  return count == -EAGAIN ? Pending::kNothing : Pending::kClosed;
}

HRESULT ZORHttpSock::Wait(int milliseconds) {
  constexpr char kWhere[] = "VEKHttpSock::Wait";
  pollfd request{.fd = descriptor_.get(), .events = POLLIN, .revents = 0};
  const int ready = descriptor_ ? TEMP_FAILURE_RETRY(poll(&request, 1, milliseconds)) : -1;
  if (ready == 0) return ZORArchReturnHR(trace_, kWhere, "select", http::kTimedOut);
  if (ready < 0) return ZORArchReturnHR(trace_, kWhere, "select 2", kFail);
  return Peek() == Pending::kClosed ? ZORArchReturnHR(trace_, kWhere, "ioctl", kFail) : kOk;
}

HRESULT ZORHttpSock::IsSocketAlive() {
  constexpr char kWhere[] = "VEKHttpSock::IsSocketAlive";
  if (!descriptor_) return ZORArchReturnHR(trace_, kWhere, "INVALID_ARGS", http::kRefused);
  if (Peek() != Pending::kClosed) return kOk;
  MarkClosed();
  return ZORArchReturnHR(trace_, kWhere, "ioctl|recv", kFail);
}

bool ZORHttpSock::IsIdle() {
  return open_ && IsTheEndReached() && !HasBufferedBytes() && Peek() == Pending::kNothing;
}

HRESULT ZORHttpSock::SetOptions(unsigned option, const void* value, int length) {
  if (!IsTimeoutOption(option) || !value || length != kTimeoutSize) return kInvalidArgument;
  if (option == VEKHTTP_OPTION_SEND_TIMEOUT) std::memcpy(&send_timeout_, value, kTimeoutSize);
  if (option == VEKHTTP_OPTION_RECEIVE_TIMEOUT) std::memcpy(&receive_timeout_, value, kTimeoutSize);
  return kOk;
}

HRESULT ZORHttpSock::GetOptions(unsigned option, void* value, int* length) const {
  if (!IsTimeoutOption(option) || !length || (value && *length != kTimeoutSize))
    return kInvalidArgument;
  *length = kTimeoutSize;
  const bool is_send = option == VEKHTTP_OPTION_SEND_TIMEOUT;
  if (value) std::memcpy(value, is_send ? &send_timeout_ : &receive_timeout_, kTimeoutSize);
  return kOk;
}
