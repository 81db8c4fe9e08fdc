#include "webclient/tls/tls_socket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "webclient/protocol/url.h"

// Moves OpenSSL's bytes through our own calls, because its socket transport raises SIGPIPE.
class ZORHttpSSLSock::Transport {
 public:
  static bool Attach(SSL* ssl, ZORHttpSSLSock& socket) {
    static BIO_METHOD* const method = MakeMethod();
    BIO* const bio = method ? BIO_new(method) : nullptr;
    if (!bio) return false;
    socket.transport_ended_ = false;
    BIO_set_data(bio, &socket);
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl, bio, bio);
    return true;
  }

 private:
  static BIO_METHOD* MakeMethod() {
    BIO_METHOD* const method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket");
    if (!method) return nullptr;
    BIO_meth_set_write(method, Write);
    BIO_meth_set_read(method, Read);
    BIO_meth_set_ctrl(method, Control);
    return method;
  }

  static ZORHttpSSLSock& SocketOf(BIO* bio) {
    return *static_cast<ZORHttpSSLSock*>(BIO_get_data(bio));
  }

  static int Report(BIO* bio, ssize_t count, int direction) {
    BIO_clear_retry_flags(bio);
    if (count >= 0) return static_cast<int>(count);
    if (count == -EAGAIN) BIO_set_flags(bio, direction | BIO_FLAGS_SHOULD_RETRY);
    errno = static_cast<int>(-count);
    return -1;
  }

  static int Write(BIO* bio, const char* data, int size) {
    const ZORHttpSSLSock& socket = SocketOf(bio);
    const std::string_view bytes{data, static_cast<std::size_t>(size)};
    return Report(bio, socket.SendOnce(bytes, socket.transport_flags_), BIO_FLAGS_WRITE);
  }

  static int Read(BIO* bio, char* data, int size) {
    ZORHttpSSLSock& socket = SocketOf(bio);
    const std::span into{data, static_cast<std::size_t>(size)};
    const ssize_t count = socket.ReceiveOnce(into, socket.transport_flags_);
    socket.transport_ended_ = count == 0;
    return Report(bio, count, BIO_FLAGS_READ);
  }

  static long Control(BIO* bio, int command, long, void*) {
    return command == BIO_CTRL_FLUSH || (command == BIO_CTRL_EOF && SocketOf(bio).transport_ended_);
  }
};

namespace {

bool ExpectHost(SSL* ssl, std::string_view host) {
  std::string name{http::WithoutBrackets(host)};
  if (http::IsIpAddress(name))
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str());
  if (name.ends_with('.')) name.pop_back();
  // To OpenSSL an empty name means no check, and one with a leading dot any host of that domain.
  if (name.empty() || name.starts_with('.')) return false;
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set1_host(ssl, name.c_str()) && SSL_set_tlsext_host_name(ssl, name.c_str());
}

bool IsTimeout(int ssl_error) {
  return ssl_error == SSL_ERROR_WANT_READ || ssl_error == SSL_ERROR_WANT_WRITE;
}

// The negated errno behind a failed call, given the errno that the call left.
ssize_t FailureOf(int ssl_error, int system_error) {
  if (IsTimeout(ssl_error)) return -EAGAIN;
  return ssl_error == SSL_ERROR_SYSCALL && system_error != 0 ? -system_error : -EPROTO;
}

}  // namespace

ZORHttpSSLSock::ZORHttpSSLSock(unsigned driver_id) : ZORHttpSock{driver_id} {
  trace_.Info("VEKHttpSSLSock::VEKHttpSSLSock");
}

ZORHttpSSLSock::~ZORHttpSSLSock() {
  trace_.Info("VEKHttpSSLSock::~VEKHttpSSLSock");
  ZORHttpSSLSock::CloseConnection();
}

ZORHttpSSLSock::Handshake ZORHttpSSLSock::ShakeHands(SSL_CTX& context, SSL_SESSION* session) {
  ERR_clear_error();
  http::TlsConnection ssl{SSL_new(&context)};
  if (!ssl || !Transport::Attach(ssl.get(), *this) || !ExpectHost(ssl.get(), target().host)) {
    trace_.Error(http::Here(), "\tVEKHttpSSLDriver::Connect (Error Creation SSL_context: %s)",
                 http::OpenSslErrorText().c_str());
    return Handshake::kFailed;
  }
  if (session) SSL_set_session(ssl.get(), session);

  const int result = SSL_connect(ssl.get());
  const int error = SSL_get_error(ssl.get(), result);
  const long verdict = SSL_get_verify_result(ssl.get());
  // An anonymous cipher suite completes the handshake without any certificate.
  if (result > 0 && verdict == X509_V_OK && SSL_get0_peer_certificate(ssl.get()) &&
      http::IsProtocolAllowed(*ssl)) {
    ssl_ = std::move(ssl);
    return Handshake::kDone;
  }

  trace_.Error(http::Here(), "\tVEKHttpSSLDriver::Connect (Error SSL_connect: %s)",
               http::OpenSslErrorText().c_str());
  if (verdict != X509_V_OK) {
    ZORHttpSSLError("certificate", static_cast<int>(verdict),
                    X509_verify_cert_error_string(verdict), trace_);
  }
  const bool is_final = result > 0 || verdict != X509_V_OK || IsTimeout(error);
  return is_final ? Handshake::kFailed : Handshake::kWorthRetrying;
}

http::TlsSession ZORHttpSSLSock::GetSession() const {
  return http::TlsSession{ssl_ ? SSL_get1_session(ssl_.get()) : nullptr};
}

ssize_t ZORHttpSSLSock::Send(std::string_view bytes) {
  trace_.Info("\tVEKHttpSSLSock::Send");
  if (!ssl_) return ZORHttpSock::Send(bytes);
  ERR_clear_error();
  std::size_t written = 0;
  if (bytes.empty() || SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &written))
    return static_cast<ssize_t>(written);
  const int system_error = errno;
  const int error = SSL_get_error(ssl_.get(), 0);
  trace_.Error(http::Here(), "\tVEKHttpSSLSock::Send (Send ko SSL_err=%d)", error);
  return FailureOf(error, system_error);
}

ssize_t ZORHttpSSLSock::ReceiveNetwork(std::span<char> into) {
  trace_.Info("\tVEKHttpSSLSock::ReceiveNetwork");
  if (!ssl_) return ZORHttpSock::ReceiveNetwork(into);
  ERR_clear_error();
  std::size_t count = 0;
  if (SSL_read_ex(ssl_.get(), into.data(), into.size(), &count)) return static_cast<ssize_t>(count);

  const int system_error = errno;
  const int error = SSL_get_error(ssl_.get(), 0);
  MarkClosed();
  if (error == SSL_ERROR_ZERO_RETURN) {
    trace_.Info("\tVEKHttpSSLSock::ReceiveNetwork (SSL_ZERO_RETURN)");
    return 0;
  }
  std::string reason = "SSL _ERROR " + std::to_string(error);
  if (IsTimeout(error)) reason = "SSL_ERROR_WANT_READ|SSL_ERROR_WANT_WRITE";
  if (error == SSL_ERROR_SYSCALL)
    reason = "SSL Error: Premature close errno " + std::to_string(system_error);
  trace_.Error(http::Here(), "\tVEKHttpSSLSock::ReceiveNetwork (%s)", reason.c_str());
  return FailureOf(error, system_error);
}

ZORHttpSock::Pending ZORHttpSSLSock::Peek() {
  trace_.Info("\tVEKHttpSSLSock::IsSocketAlive");
  if (!ssl_) return Pending::kClosed;
  // What has arrived may be a session ticket and no more, so the call must not wait.
  char byte = 0;
  ERR_clear_error();
  transport_flags_ = MSG_DONTWAIT;
  const int count = SSL_peek(ssl_.get(), &byte, 1);
  transport_flags_ = 0;
  if (count > 0) return Pending::kBytes;
  return IsTimeout(SSL_get_error(ssl_.get(), count)) ? Pending::kNothing : Pending::kClosed;
}

void ZORHttpSSLSock::CloseConnection() {
  trace_.Info("\tVEKHttpSSLSock::CloseConnection");
  if (ssl_) {
    transport_flags_ = MSG_DONTWAIT;
    SSL_shutdown(ssl_.get());
    transport_flags_ = 0;
    ssl_.reset();
    ERR_clear_error();
  }
  ZORHttpSock::CloseConnection();
}
