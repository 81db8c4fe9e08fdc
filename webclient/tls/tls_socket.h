// A TCP connection that carries TLS.
#pragma once

#include "webclient/sockets/tcp_socket.h"
#include "webclient/tls/context.h"

// Plain between Connect and Handshake, which is when a proxy is asked for its tunnel. Unlike the
// plain socket it cannot send and read at the same time.
class ZORHttpSSLSock : public ZORHttpSock {
 public:
  enum class Handshake { kDone, kWorthRetrying, kFailed };

  explicit ZORHttpSSLSock(unsigned driver_id);
  ~ZORHttpSSLSock() override;

  // Succeeds only when the peer proves to be the target host. `session` may be null.
  Handshake ShakeHands(ssl_ctx_st& context, ssl_session_st* session);
  // Null unless a handshake has succeeded on this connection.
  http::TlsSession GetSession() const;

  ssize_t Send(std::string_view bytes) override;
  void CloseConnection() override;

 private:
  class Transport;

  ssize_t ReceiveNetwork(std::span<char> into) override;
  Pending Peek() override;

  http::TlsConnection ssl_;
  int transport_flags_ = 0;  // For the system calls that OpenSSL causes.
  bool transport_ended_ = false;
};
