#include "webclient/client.h"

#include "webclient/driver/driver.h"
#include "webclient/results.h"

HRESULT VEKHttpClient::BeginSendRequest(int chunked, unsigned long length) {
  ZORHttpDriver* const driver = AvailableDriver();
  return driver ? driver->BeginSendRequest(1, length, chunked) : http::kRefused;
}

HRESULT VEKHttpClient::SendRequest(VEKSysHttpStreamer* streamer) {
  ZORHttpDriver* const driver = AvailableDriver();
  return driver ? driver->SendRequest(streamer) : http::kRefused;
}

HRESULT VEKHttpClient::Download(unsigned long* length, char** body) {
  ZORHttpDriver* const driver = AvailableDriver();
  return driver ? driver->Download(length, body) : http::kRefused;
}

int VEKHttpClient::GetType() {
  const ZORHttpDriver* const driver = AvailableDriver();
  return driver ? driver->GetType() : http::kRefused;
}

const char* VEKHttpClient::GetLastRedirectUrl() {
  const ZORHttpDriver* const driver = AvailableDriver();
  const char* const url = driver ? driver->GetLastRedirectUrl() : nullptr;
  if (!url) return nullptr;
  if (last_redirect_url_ != url) last_redirect_url_ = url;
  return last_redirect_url_.c_str();
}
