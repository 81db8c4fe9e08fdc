// The head of a response: its status, and what it says about the body and the connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

bool IsHttpRedirect(int status);
bool IsHttpRedirectSameMethod(int status);

namespace http {

enum Status : int {
  kStatusSwitchingProtocols = 101,
  kStatusOk = 200,
  kStatusCreated = 201,
  kStatusNoContent = 204,
  kStatusMovedPermanently = 301,
  kStatusFound = 302,
  kStatusSeeOther = 303,
  kStatusNotModified = 304,
  kStatusTemporaryRedirect = 307,
  kStatusPermanentRedirect = 308,
  kStatusUnauthorized = 401,
  kStatusNotFound = 404,
  kStatusProxyAuthentication = 407,
  kStatusRequestTimeout = 408,
  kStatusUnavailable = 503,
};

enum class StatusClass { kInformational = 1, kSuccess, kRedirection };

constexpr bool IsOfClass(int status, StatusClass status_class) {
  return status / 100 == static_cast<int>(status_class);
}
// A redirect or a challenge, after which a one-shot request is sent again.
bool AsksForResend(int status);

enum class BodyFraming { kByLength, kChunked, kUntilClose };

struct ResponseHead {
  int status = 0;
  BodyFraming framing = BodyFraming::kUntilClose;
  std::uint64_t content_length = 0;  // As announced, even where no body follows.
  bool asks_to_close = false;
  bool is_persistent = false;  // The server means to take another request on this connection.
  bool is_text = false;
};

// Null when `head` holds what the block says; else the name of the flaw, for the trace.
const char* ParseResponseHead(std::string_view block, ResponseHead& head);

}  // namespace http
