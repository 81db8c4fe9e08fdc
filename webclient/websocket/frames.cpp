#include "webclient/websocket/frames.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>

#include "system/strings/encoding/base64.h"
#include "webclient/results.h"
#include "webclient/sockets/base_socket.h"

namespace http {
namespace {

// The first byte of a frame.
constexpr unsigned kFinalBit = 0x80;
constexpr unsigned kOpcodeBits = 0x0F;
constexpr unsigned kControlBit = 0x08;
// The second: a length up to 125, or a code for the longer one that follows.
constexpr unsigned kMaskBit = 0x80;
constexpr unsigned kShortLengthCode = 126;
constexpr unsigned kLongLengthCode = 127;

constexpr std::size_t kMaskSize = 4;
constexpr std::size_t kKeySize = 16;

std::optional<std::string> RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    return std::nullopt;
  return bytes;
}

void AppendBigEndian(std::string& out, std::uint64_t number, std::size_t size) {
  while (size-- > 0) out += static_cast<char>(number >> (8 * size));
}

void AppendLength(std::string& out, std::size_t length) {
  if (length < kShortLengthCode) {
    out += static_cast<char>(kMaskBit | length);
    return;
  }
  const bool is_short = length <= kLongestShortPayload;
  out += static_cast<char>(kMaskBit | (is_short ? kShortLengthCode : kLongLengthCode));
  AppendBigEndian(out, length, is_short ? sizeof(std::uint16_t) : sizeof(std::uint64_t));
}

HRESULT ReceiveAll(ZORBaseSock& socket, std::span<char> into) {
  const ssize_t count = socket.Receive(into);
  if (count < 0) return kNoData;
  return count == std::ssize(into) ? kOk : kCutShort;
}

HRESULT ReceivePair(ZORBaseSock& socket, std::array<unsigned char, 2>& pair) {
  return ReceiveAll(socket, {reinterpret_cast<char*>(pair.data()), pair.size()});
}

HRESULT ReceiveBigEndian(ZORBaseSock& socket, std::size_t size, std::uint64_t& number) {
  std::array<unsigned char, sizeof number> bytes;
  const HRESULT result = ReceiveAll(socket, {reinterpret_cast<char*>(bytes.data()), size});
  number = 0;
  for (std::size_t i = 0; i < size; ++i) number = number << 8 | bytes[i];
  return result;
}

// The payload's length, which follows the second byte when it is longer than a length code.
HRESULT ReceiveLength(ZORBaseSock& socket, unsigned code, std::uint64_t& length) {
  constexpr std::uint64_t kHighestBit = std::uint64_t{1} << 63;
  if (code < kShortLengthCode) {
    length = code;
    return kOk;
  }
  const bool is_short = code == kShortLengthCode;
  const HRESULT result =
      ReceiveBigEndian(socket, is_short ? sizeof(std::uint16_t) : sizeof(std::uint64_t), length);
  return Succeeded(result) && (length & kHighestBit) ? kFail : result;
}

HRESULT ReceiveAnyFrame(ZORBaseSock& socket, Frame& frame) {
  std::array<unsigned char, 2> bytes;
  if (Failed(ReceivePair(socket, bytes))) return kDisconnected;
  frame.opcode = static_cast<Opcode>(bytes[0] & kOpcodeBits);
  frame.is_final = bytes[0] & kFinalBit;
  if (bytes[1] & kMaskBit) return kFail;
  std::uint64_t length = 0;
  if (const HRESULT result = ReceiveLength(socket, bytes[1], length); Failed(result)) return result;

  frame.payload = {};
  const std::span<char> room = frame.payload.Prepare(length);
  if (room.size() < length) return kOutOfMemory;
  const HRESULT result = ReceiveAll(socket, room);
  if (Succeeded(result)) frame.payload.Commit(length);
  return result;
}

}  // namespace

std::optional<std::string> EncodeFrame(Opcode opcode, bool is_final, std::string_view payload) {
  const std::optional<std::string> mask = RandomBytes(kMaskSize);
  if (!mask) return std::nullopt;
  std::string frame(1, static_cast<char>((is_final ? kFinalBit : 0) | static_cast<int>(opcode)));
  AppendLength(frame, payload.size());
  frame += *mask;
  for (std::size_t i = 0; i < payload.size(); ++i) frame += payload[i] ^ (*mask)[i % kMaskSize];
  return frame;
}

void FrameSender::Attach(ZORBaseSock* socket) {
  const std::lock_guard lock{mutex_};
  socket_ = socket;
}

HRESULT FrameSender::Send(Opcode opcode, bool is_final, std::string_view payload) {
  const std::optional<std::string> frame = EncodeFrame(opcode, is_final, payload);
  const std::lock_guard lock{mutex_};
  if (!frame || !socket_) return kFail;
  const ssize_t sent = socket_->Send(*frame);
  return sent < 0 ? static_cast<HRESULT>(sent) : kOk;
}

HRESULT ReceiveFrame(ZORBaseSock& socket, FrameSender& sender, Frame& frame) {
  for (;;) {
    if (const HRESULT result = ReceiveAnyFrame(socket, frame); Failed(result)) return result;
    if (frame.opcode == Opcode::kClose || !(static_cast<unsigned>(frame.opcode) & kControlBit))
      return kOk;
    // A failed answer shows in the next read.
    if (frame.opcode == Opcode::kPing) sender.Send(Opcode::kPong, true, frame.payload.view());
  }
}

std::optional<std::string> NewHandshakeKey() {
  const std::optional<std::string> bytes = RandomBytes(kKeySize);
  if (!bytes) return std::nullopt;
  return EncodeBase64(*bytes);
}

std::string HandshakeAnswer(std::string_view key) {
  const std::string text = std::string{key} + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH] = {};
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return EncodeBase64({reinterpret_cast<const char*>(digest), sizeof digest});
}

}  // namespace http
