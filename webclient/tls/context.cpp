#include "webclient/tls/context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <mutex>
#include <optional>

#include "webclient/base/process.h"
#include "webclient/base/trace.h"
#include "webclient/results.h"

namespace {

constexpr long kDefaultSessionSeconds = 1800;

struct Settings {
  bool allows_ssl_3 = http::EnvironmentText("SSL_Enable_SSLv3").has_value();
  bool allows_tls_1_0 = http::EnvironmentText("SSL_Enable_TLSv1").has_value();
  bool allows_tls_1_1 = http::EnvironmentText("SSL_Enable_TLSv1_1").has_value();
  std::string ciphers =
      http::EnvironmentText("SSL_CIPHER_FOR_OPENSSL").value_or("ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH");
  std::optional<long> verify_depth = http::EnvironmentNumber("SSL_CERT_CHECK_DEPTH");
  bool caches_sessions = !http::EnvironmentText("SSL_NO_CACHE");
  long session_seconds =
      http::EnvironmentNumber("SSL_CACHE_TIMEOUT").value_or(kDefaultSessionSeconds);
};

const Settings& GetSettings() {
  static const auto& settings = *new Settings;
  return settings;
}

// OpenSSL offers nothing above a gap in the versions. So with TLS 1.0 it must offer 1.1 as well,
// which IsProtocolAllowed then refuses.
std::uint64_t DisabledProtocols(const Settings& settings) {
  std::uint64_t options = 0;
  if (!settings.allows_ssl_3) options |= SSL_OP_NO_SSLv3;
  if (!settings.allows_tls_1_0) options |= SSL_OP_NO_TLSv1;
  if (!settings.allows_tls_1_0 && !settings.allows_tls_1_1) options |= SSL_OP_NO_TLSv1_1;
  return options;
}

void TraceMode(SSL_CTX* context, const http::Trace& trace) {
  const auto mode = static_cast<unsigned>(SSL_CTX_get_mode(context));
  trace.Info("\tVEKHttpSSLSetupClient (SSL_CTX_get_mode=<%X>)", mode);
  if (mode & SSL_MODE_AUTO_RETRY) trace.Info("\tVEKHttpSSLSetupClient (SSL_MODE_AUTO_RETRY)");
}

}  // namespace

namespace http {

void OpenSslDeleter::operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
void OpenSslDeleter::operator()(SSL_SESSION* session) const { SSL_SESSION_free(session); }
void OpenSslDeleter::operator()(SSL* connection) const { SSL_free(connection); }

void StartOpenSsl(const Trace& trace) {
  static std::once_flag once;
  std::call_once(once, [&] {
    // No clean-up at exit, when worker threads may still be using the library.
    constexpr std::uint64_t kOptions =
        OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT;
    if (OPENSSL_init_ssl(kOptions, nullptr)) return;
    trace.Error(Here(), "VEKHttpSSLDriver::InitSSLSessionCache : Error SSL_library_init: %s",
                OpenSslErrorText().c_str());
  });
}

bool IsProtocolAllowed(const SSL& connection) {
  return SSL_version(&connection) != TLS1_1_VERSION || GetSettings().allows_tls_1_1;
}

std::string OpenSslErrorText() {
  char text[256];
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  return text;
}

}  // namespace http

HRESULT ZORHttpSSLSetupClient(http::TlsContext& context, const http::Trace& trace) {
  const Settings& settings = GetSettings();
  ERR_clear_error();
  http::TlsContext made{SSL_CTX_new(TLS_method())};
  if (!made || !SSL_CTX_set_default_verify_paths(made.get())) return http::kTlsSetupFailed;

  // Many servers close without notice. The body's framing tells whether anything was lost.
  SSL_CTX_set_options(made.get(), DisabledProtocols(settings) | SSL_OP_IGNORE_UNEXPECTED_EOF);
  TraceMode(made.get(), trace);
  if (!SSL_CTX_set_cipher_list(made.get(), settings.ciphers.c_str())) {
    trace.Error(http::Here(), "\tVEKHttpSSLSetupClient (Error cipher list: %s)",
                http::OpenSslErrorText().c_str());
    return http::kTlsSetupFailed;
  }
  SSL_CTX_set_verify(made.get(), SSL_VERIFY_PEER, nullptr);
  if (settings.verify_depth)
    SSL_CTX_set_verify_depth(made.get(), static_cast<int>(*settings.verify_depth));
  if (settings.caches_sessions) SSL_CTX_set_session_cache_mode(made.get(), SSL_SESS_CACHE_BOTH);
  SSL_CTX_set_timeout(made.get(), settings.session_seconds);
  context = std::move(made);
  return kOk;
}

void ZORHttpSSLError(const char* text, int code, const char* detail, const http::Trace& trace) {
  trace.Error(http::Here(), "\tVEKHttpSSLError (ERROR %s : %i %s \n)", text, code, detail);
}
