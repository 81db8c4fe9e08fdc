// The HTTP client: http, https and ws, through the proxies that the environment names.
//
//   VEKHttpClient client{nullptr, 1, 1};
//   char* body = nullptr;
//   int length = 0;
//   const HRESULT result = client.Post(url, http::kPersistent, text.data(), text.size(),
//                                      kFormatText, nullptr, &body, &length);
//   const std::unique_ptr<char[]> owner{body};
#pragma once

#include <string>

#include "webclient/async_client.h"

class VEKHttpClient : public ZORHttpAsyncClient {
 public:
  using ZORHttpAsyncClient::SendRequest;
  using ZORHttpAsyncClient::ZORHttpAsyncClient;

  // Sends the head of the open request; the body follows through SendRawData.
  HRESULT BeginSendRequest(int chunked, unsigned long length);
  HRESULT SendRequest(VEKSysHttpStreamer* streamer);
  // The rest of the body, to be released with delete[]; null when there is none.
  HRESULT Download(unsigned long* length, char** body) override;

  // An http::DriverType.
  int GetType();
  // Where the last redirect pointed, or the request's URL. It can be passed to the next verb.
  const char* GetLastRedirectUrl();

 private:
  std::string last_redirect_url_;  // A copy, since following it may replace the driver.
};
