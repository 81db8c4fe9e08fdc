// What TLS drivers can share: one context, and sessions for later connections to resume.
#pragma once

#include <mutex>
#include <vector>

#include "webclient/sockets/tcp_socket.h"
#include "webclient/tls/context.h"

// Must outlive the drivers that use it. Every operation runs between Lock and Unlock.
class SSLSessionCache {
 public:
  virtual ~SSLSessionCache() = default;

  virtual void Lock() = 0;
  virtual void Unlock() = 0;

  // Another reference to the shared context, which is made on first use.
  HRESULT ShareContext(http::TlsContext& context, const http::Trace& trace);

  // Resuming skips the certificate check, so a session goes back only to the server it came from.
  // Each is handed out once.
  void SaveSession(const http::Endpoint& server, http::TlsSession session);
  http::TlsSession TakeSession(const http::Endpoint& server);

  void Clear();

  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  struct SavedSession {
    http::Endpoint server;
    http::TlsSession session;
  };

  http::TlsContext context_;
  std::vector<SavedSession> sessions_;
};

// The kind that the whole process shares.
class VEKHttpSSLSessionCache : public SSLSessionCache {
 public:
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};
