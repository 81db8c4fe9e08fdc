// A response of any bytes, read as the HTTP client reads one: the head, its cookies and redirect,
// then the body in the framing that the head announces. The first byte sets how many bytes each
// read from the network gives, so that every boundary falls somewhere.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "webclient/cookies/cookie.h"
#include "webclient/protocol/headers.h"
#include "webclient/protocol/response_head.h"
#include "webclient/protocol/url.h"
#include "webclient/sockets/base_socket.h"

namespace {

class Replay : public ZORBaseSock {
 public:
  Replay(std::string_view bytes, std::size_t piece) : ZORBaseSock{0}, bytes_{bytes}, piece_{piece} {
    Init();
  }

  ssize_t Send(std::string_view bytes) override { return std::ssize(bytes); }

 private:
  ssize_t ReceiveNetwork(std::span<char> into) override {
    const std::size_t count = bytes_.copy(into.data(), std::min(into.size(), piece_));
    bytes_.remove_prefix(count);
    return static_cast<ssize_t>(count);
  }

  std::string_view bytes_;
  const std::size_t piece_;
};

void ReadHeadFields(std::string_view head) {
  http::UrlParts origin;
  http::SplitUrl("http://www.example.test/a/b?c", origin);
  for (const std::string_view line : http::HeaderValues(head, "set-cookie")) {
    ZORHttpCookie cookie;
    if (!http::ParseCookie(line, origin, cookie)) http::MaySetCookie(origin.host, cookie);
  }
  if (const auto location = http::HeaderValue(head, "location")) {
    http::ResolveReference(origin, *location);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Replay socket{{reinterpret_cast<const char*>(data) + 1, size - 1}, std::size_t{data[0]} + 1};
  std::string head;
  http::ResponseHead parsed;
  if (Failed(socket.GetResponseHeader(head))) return 0;
  ZORArchKeyToLower(head.data());
  if (http::ParseResponseHead(head, parsed)) return 0;
  ReadHeadFields(head);

  socket.SetBodyType(parsed.framing, parsed.content_length);
  std::array<char, 4096> body;
  std::size_t received = 0;
  while (!socket.IsTheEndReached() && Succeeded(socket.GetBody(body, received)) && received > 0) {
  }
  return 0;
}
