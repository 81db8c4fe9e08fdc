// Reading a response from any transport: lines, the head, and the body in its three framings.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "system/result.h"
#include "webclient/base/trace.h"
#include "webclient/protocol/response_head.h"

// One thread reads at a time. Counts are negative for a failure, which is then a negated errno.
class ZORBaseSock {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  static constexpr std::size_t kLongestHead = 1024 * 1024;

  explicit ZORBaseSock(unsigned driver_id);
  virtual ~ZORBaseSock();

  // Sends all of `bytes`, and returns their count.
  virtual ssize_t Send(std::string_view bytes) = 0;

  // Fills `into`, unless the connection ends first. Returns the count received.
  ssize_t Receive(std::span<char> into);
  // A line with its terminator; without one when the connection ends first. kMalformed for a line
  // beyond `capacity`, kReceiveFailed for a network error.
  HRESULT ReceiveLine(std::string& line, std::size_t capacity);
  // The head with its blank line. kCutShort when it does not arrive, kReceiveFailed when it is
  // longer than kLongestHead.
  HRESULT GetResponseHeader(std::string& head);

  // Announces a body. `length` counts only for BodyFraming::kByLength.
  void SetBodyType(http::BodyFraming framing, std::uint64_t length = 0);
  // Fills `into` with body bytes, unless the body ends first. The `received` bytes are good even
  // after a failure: kCutShort, kMalformed, kMoreThanAnnounced or kReceiveFailed.
  HRESULT GetBody(std::span<char> into, std::size_t& received);
  // True only for a body that was read to its proper end.
  bool IsTheEndReached() const { return end_reached_; }
  // The room that the next GetBody can use, up to `limit`.
  std::size_t NextPieceSize(std::size_t limit) const;
  // Whether the rest of the body can be read without waiting.
  bool IsBodyBuffered() const;
  // Drops the rest of the body, if that takes no waiting.
  void SkipBufferedBody();

  void SetDumpsBodies(bool dumps) { dumps_bodies_ = dumps; }

 protected:
  // One read from the transport: a count, 0 when the peer has closed.
  virtual ssize_t ReceiveNetwork(std::span<char> into) = 0;

  // Forgets all that an earlier connection left.
  void Init();
  bool HasBufferedBytes() const { return !unread_.empty(); }

  const http::Trace trace_;

 private:
  ssize_t FillBuffer();
  std::size_t ReceiveFromBuff(std::span<char> into);
  ssize_t ReceiveSome(std::span<char> into, bool may_bypass_buffer);
  HRESULT ReceiveHeader(std::string& head);

  HRESULT ReceiveCounted(std::span<char> into, std::size_t& received);
  HRESULT ReadByLength(std::span<char> into, std::size_t& received);
  HRESULT KeepReading(std::span<char> into, std::size_t& received);
  HRESULT AnalyseChunks(std::span<char> into, std::size_t& received);
  HRESULT ReadChunkSize();
  HRESULT ReadChunkEnd();

  HRESULT ReturnHRDumpData(const char* what, HRESULT code, std::string_view data) const;
  void Trace(std::string_view data) const;

  std::array<char, kBufferSize> buffer_;
  std::string_view unread_;  // Within buffer_.

  http::BodyFraming framing_ = http::BodyFraming::kUntilClose;
  std::uint64_t remaining_ = 0;  // Of the body, or of its current chunk.
  bool end_reached_ = true;
  bool dumps_bodies_ = true;
};
