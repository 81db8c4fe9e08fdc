#include "webclient/tls/session_cache.h"

#include <openssl/ssl.h>

#include <algorithm>

HRESULT SSLSessionCache::ShareContext(http::TlsContext& context, const http::Trace& trace) {
  const std::lock_guard guard{*this};
  if (!context_) {
    if (const HRESULT result = ZORHttpSSLSetupClient(context_, trace); Failed(result))
      return result;
  }
  SSL_CTX_up_ref(context_.get());
  context.reset(context_.get());
  return kOk;
}

void SSLSessionCache::SaveSession(const http::Endpoint& server, http::TlsSession session) {
  const std::lock_guard guard{*this};
  sessions_.push_back({server, std::move(session)});
}

http::TlsSession SSLSessionCache::TakeSession(const http::Endpoint& server) {
  const std::lock_guard guard{*this};
  const auto saved = std::ranges::find(sessions_, server, &SavedSession::server);
  if (saved == sessions_.end()) return nullptr;
  http::TlsSession session = std::move(saved->session);
  sessions_.erase(saved);
  return session;
}

void SSLSessionCache::Clear() {
  const std::lock_guard guard{*this};
  context_.reset();
  sessions_.clear();
}
