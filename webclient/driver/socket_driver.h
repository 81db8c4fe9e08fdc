// The driver for "http://": the connection, the request head, and the reading of the response head.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "webclient/driver/driver_base.h"

namespace http {
struct Endpoint;
struct UrlParts;
}  // namespace http

// Keeps one connection, which serves the next request if the last one left it clean.
class ZORHttpKVDriver : public ZORHttpDriverBase {
 public:
  // A null or empty agent stands for the default one.
  ZORHttpKVDriver(const char* user_agent, short major, short minor);
  ~ZORHttpKVDriver() override;

  int GetType() const override;

  HRESULT Connection(const char* url) override;
  HRESULT AddRequestHeaders(const char* text, unsigned mode) override;
  HRESULT BeginSendRequest(int with_length, unsigned long length, int chunked) override;
  HRESULT CloseRequest() override;

 protected:
  ZORHttpKVDriver(std::unique_ptr<ZORHttpSock> socket, const char* user_agent, short major,
                  short minor);

  virtual HRESULT Connect(const http::Endpoint& target);
  HRESULT ConnectSocket(const http::Endpoint& target, const std::optional<http::Endpoint>& proxy);
  HRESULT CloseConnection() override;

 private:
  // Encodes `url` into encoded_url_, which `parts` then refers to, and connects to its server.
  HRESULT AnalysePath(const std::string& url, http::UrlParts& parts);
  HRESULT ConnectUnlessConnected(const http::Endpoint& target);
  virtual bool SpeaksTls() const { return false; }
  // Inside a tunnel the proxy sees nothing of the request, so TLS requests never address it.
  bool AddressesProxy() const;

  HRESULT RequestCreate(const char* const* accept_types) override;
  std::string StartOfHead(const http::UrlParts& url) const;
  HRESULT AddAcceptLine(const char* const* accept_types, std::string& lines) const;
  HRESULT KVHttpInternetWriteFile(std::string_view bytes) override;

  HRESULT ReceiveResponse();
  HRESULT GetRawResponseHeaders();
  void AnnounceBody();
  HRESULT Authenticate(std::string_view headers) override;

  std::string proxy_authorization_;  // The scheme and credentials that answered a challenge.
};
