// WebSocket frames (RFC 6455) and the keys of the opening handshake.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "system/result.h"
#include "webclient/base/body_buffer.h"

class ZORBaseSock;

namespace http {

enum class Opcode : std::uint8_t {
  kContinuation = 0,
  kText = 1,
  kBinary = 2,
  kClose = 8,
  kPing = 9,
  kPong = 10,
};

inline constexpr std::size_t kLongestShortPayload = 65535;

struct Frame {
  Opcode opcode = Opcode::kContinuation;
  bool is_final = false;
  BodyBuffer payload;
};

// A client's frame, under a new mask. Nothing when the system has no random bytes.
std::optional<std::string> EncodeFrame(Opcode opcode, bool is_final, std::string_view payload);

// Sends each frame whole, so that the reader's answers never land inside the caller's frames.
class FrameSender {
 public:
  // Sends nothing until it has a socket, which must outlive it or be replaced.
  void Attach(ZORBaseSock* socket);
  // The socket's failure, or kFail without a socket or random bytes for the mask.
  HRESULT Send(Opcode opcode, bool is_final, std::string_view payload);

 private:
  std::mutex mutex_;
  ZORBaseSock* socket_ = nullptr;
};

// The next data or close frame. A ping is answered through `sender`, as servers drop connections
// that leave pings unanswered; other control frames are passed over. kFail for a masked frame,
// kOutOfMemory for one too long to hold, kDisconnected between frames, kCutShort or kNoData inside
// one.
HRESULT ReceiveFrame(ZORBaseSock& socket, FrameSender& sender, Frame& frame);

std::optional<std::string> NewHandshakeKey();
// What the server must answer to `key`.
std::string HandshakeAnswer(std::string_view key);

}  // namespace http
