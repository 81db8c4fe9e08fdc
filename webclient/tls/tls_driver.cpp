#include "webclient/tls/tls_driver.h"

#include "webclient/base/process.h"
#include "webclient/driver/proxies.h"
#include "webclient/protocol/secrets.h"
#include "webclient/results.h"
#include "webclient/tls/session_cache.h"
#include "webclient/tls/tls_socket.h"

namespace {

enum CacheMode : long { kNoCache = 0, kGivenCache = 1, kProcessCache = 2 };

SSLSessionCache* ProcessCache() {
  static auto* const cache = new VEKHttpSSLSessionCache;
  return cache;
}

}  // namespace

ZORHttpSSLDriver::ZORHttpSSLDriver(const char* user_agent, short major, short minor,
                                   SSLSessionCache* cache)
    : ZORHttpKVDriver{std::make_unique<ZORHttpSSLSock>(_DriverID + 1), user_agent, major, minor} {
  trace_.Info("VEKHttpSSLDriver::VEKHttpSSLDriver");
  InitSSLSessionCache(cache);
}

ZORHttpSSLDriver::ZORHttpSSLDriver(const ZORHttpKVDriver* source, SSLSessionCache* cache)
    : ZORHttpSSLDriver{nullptr, 1, 1, cache} {
  trace_.Info("VEKHttpSSLDriver::VEKHttpSSLDriver from VEKHttpKVDriver");
  if (!source) return;
  CopySettings(*source);
  if (trace_) {
    trace_.Info("VEKHttpSSLDriver::VEKHttpSSLDriver (_PreRequest=<%s>, _PreRequestLen=<%zd>)",
                extra_headers_.empty() ? "NULL" : http::HideInHeaders(extra_headers_).c_str(),
                extra_headers_.size());
  }
}

ZORHttpSSLDriver::~ZORHttpSSLDriver() {
  trace_.Info("VEKHttpSSLDriver::~VEKHttpSSLDriver");
  ZORHttpDriverBase::ReleaseFromClient();
  if (!cache_) return;
  if (http::TlsSession session = tls_socket().GetSession())
    cache_->SaveSession(socket_->target(), std::move(session));
}

void ZORHttpSSLDriver::InitSSLSessionCache(SSLSessionCache* given) {
  trace_.Info("VEKHttpSSLDriver::InitSSLSessionCache");
  static const long mode = http::EnvironmentNumber("VEKHttpSSLCacheMode").value_or(kNoCache);
  if (mode == kGivenCache) cache_ = given;
  if (mode == kProcessCache) cache_ = ProcessCache();
  http::StartOpenSsl(trace_);
}

void ZORHttpSSLDriver::SSLFree(SSLSessionCache* cache) {
  if (cache) cache->Clear();
}

ZORHttpSSLSock& ZORHttpSSLDriver::tls_socket() { return static_cast<ZORHttpSSLSock&>(*socket_); }

HRESULT ZORHttpSSLDriver::Connect(const http::Endpoint& target) {
  using Handshake = ZORHttpSSLSock::Handshake;
  trace_.Info("\tVEKHttpSSLDriver::Connect (host: %s port:%d flags:0)", target.host.c_str(),
              target.port);
  http::TlsContext context;
  const HRESULT prepared =
      cache_ ? cache_->ShareContext(context, trace_) : ZORHttpSSLSetupClient(context, trace_);
  if (Failed(prepared)) return prepared;

  for (bool may_retry = true;; may_retry = false) {
    if (const HRESULT result = OpenTransport(target); Failed(result)) return result;
    const http::TlsSession session = cache_ ? cache_->TakeSession(target) : nullptr;
    const Handshake outcome = tls_socket().ShakeHands(*context, session.get());
    if (outcome == Handshake::kDone) return kOk;
    if (outcome == Handshake::kFailed || !may_retry) return http::kCannotConnect;
    trace_.Warning("\tVEKHttpSock::Connect() : RETRY SSL CONNECTION ONLY ONCE");
  }
}

HRESULT ZORHttpSSLDriver::OpenTransport(const http::Endpoint& target) {
  const std::optional<http::Endpoint>& proxy = ReadProxySettings(trace_).secure;
  const HRESULT result = ConnectSocket(target, proxy);
  return Succeeded(result) && proxy ? socket_->ConnectHTTP(*proxy) : result;
}

// The connection is kept for now, so that the destructor can still save its session.
HRESULT ZORHttpSSLDriver::CloseConnection() {
  trace_.Info("\tVEKHttpSSLDriver::CloseConnection");
  socket_->MarkClosed();
  return kOk;
}

ZORHttpDriver* VEKBuildHttpDriverWithCopy(ZORHttpKVDriver* source) {
  return new ZORHttpSSLDriver{source, nullptr};
}

ZORHttpDriver* ZORBuildHttpDriver(const char* user_agent, short major, short minor) {
  return ZORBuildSSLDriver(nullptr, user_agent, major, minor);
}

ZORHttpDriver* ZORBuildSSLDriver(SSLSessionCache* cache, const char* user_agent, short major,
                                 short minor) {
  return new ZORHttpSSLDriver{user_agent, major, minor, cache};
}

void ZORSSLDriverFreeSession(SSLSessionCache* cache) { ZORHttpSSLDriver::SSLFree(cache); }
