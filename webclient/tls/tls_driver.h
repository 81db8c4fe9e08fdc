// The driver for "https://". A server gets no byte of a request before its certificate is checked.
#pragma once

#include "webclient/driver/socket_driver.h"

class SSLSessionCache;
class ZORHttpSSLSock;

// VEKHttpSSLCacheMode chooses the session cache: 1 the given one, 2 that of the process, else none.
class ZORHttpSSLDriver : public ZORHttpKVDriver {
 public:
  ZORHttpSSLDriver(const char* user_agent, short major, short minor, SSLSessionCache* cache);
  // Takes over the options, agent, version and pending headers of `source`, which may be null.
  ZORHttpSSLDriver(const ZORHttpKVDriver* source, SSLSessionCache* cache);
  ~ZORHttpSSLDriver() override;

  int GetType() const override { return http::kTlsDriver; }

  // Empties the cache, which may be null.
  static void SSLFree(SSLSessionCache* cache);

 private:
  HRESULT Connect(const http::Endpoint& target) override;
  HRESULT CloseConnection() override;
  bool SpeaksTls() const override { return true; }

  void InitSSLSessionCache(SSLSessionCache* given);
  HRESULT OpenTransport(const http::Endpoint& target);
  ZORHttpSSLSock& tls_socket();

  SSLSessionCache* cache_ = nullptr;
};

// The caller owns the one reference of the new driver.
extern "C" ZORHttpDriver* VEKBuildHttpDriverWithCopy(ZORHttpKVDriver* source);
ZORHttpDriver* ZORBuildHttpDriver(const char* user_agent, short major, short minor);
ZORHttpDriver* ZORBuildSSLDriver(SSLSessionCache* cache, const char* user_agent, short major,
                                 short minor);

void ZORSSLDriverFreeSession(SSLSessionCache* cache);
