// OpenSSL's client context, set up from the environment.
#pragma once

#include <memory>
#include <string>

#include "system/result.h"

struct ssl_ctx_st;
struct ssl_session_st;
struct ssl_st;

namespace http {

class Trace;

struct OpenSslDeleter {
  void operator()(ssl_ctx_st* context) const;
  void operator()(ssl_session_st* session) const;
  void operator()(ssl_st* connection) const;
};

using TlsContext = std::unique_ptr<ssl_ctx_st, OpenSslDeleter>;
using TlsSession = std::unique_ptr<ssl_session_st, OpenSslDeleter>;
using TlsConnection = std::unique_ptr<ssl_st, OpenSslDeleter>;

// Starts the library, once.
void StartOpenSsl(const Trace& trace);
// Whether the version that a handshake agreed on may be used.
bool IsProtocolAllowed(const ssl_st& connection);
// Takes the oldest error off this thread's queue.
std::string OpenSslErrorText();

}  // namespace http

// A context that trusts the system's authorities, or those of SSL_CERT_FILE and SSL_CERT_DIR.
// kTlsSetupFailed when OpenSSL refuses a setting.
HRESULT ZORHttpSSLSetupClient(http::TlsContext& context, const http::Trace& trace);

void ZORHttpSSLError(const char* text, int code, const char* detail, const http::Trace& trace);
