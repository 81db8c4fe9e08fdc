// What a driver and its worker threads share for the length of one request.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "system/result.h"
#include "webclient/base/body_buffer.h"

class VEKHttpAsyncObject;
class ZORHttpSock;

namespace http {

// Some bytes of a body, perhaps none, and what came after them.
struct BodyPiece {
  BodyBuffer bytes{};
  HRESULT status = kOk;
  bool is_last = false;  // Always so with a failure.

  static BodyPiece Failure(HRESULT status) { return {.status = status, .is_last = true}; }
};

// Hands the bytes to `receiver` as one record, and returns its verdict.
HRESULT DeliverBytes(VEKHttpAsyncObject& receiver, BodyBuffer bytes, std::uint64_t total);

// Stopping goes through this object and never through a thread, which by then may be serving
// somebody else.
//
// Only a few megabytes are read ahead. When they are not taken, the producer either waits or
// leaves the rest to the consumer: a body that nobody reads must not tie up a pooled thread.
class Transfer {
 public:
  enum class WhenFull { kWait, kLeaveToConsumer };

  explicit Transfer(WhenFull when_full) : when_full_{when_full} {}

  // The producer has the use of `socket` from here until Push returns false.
  void BeginReading(ZORHttpSock& socket);
  bool Push(BodyPiece piece);

  // The next piece; a failure once stopped. Nothing when no producer is at work.
  std::optional<BodyPiece> Pop();

  // Returns when the producer has let go of the socket, which is unusable if it was still reading.
  void StopDownload();
  // From any thread, without waiting. The callback hears nothing more.
  void Cancel();
  bool IsCancelled() const;

  // The stages of the callback thread's job, in order. Each wait ends with the stage it names, or
  // at once on the callback thread itself.
  enum class Stage { kSending, kDelivering, kReleased };
  void EnterStage(Stage stage);
  void SetCallbackThread();
  void WaitForStage(Stage stage);
  bool IsInUse() const;

 private:
  void Stop();

  const WhenFull when_full_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<BodyPiece> pieces_;
  ZORHttpSock* socket_ = nullptr;  // While a producer is at work.
  bool awaits_batch_ = false;
  bool consumer_caught_up_ = false;
  bool stopped_ = false;
  bool cancelled_ = false;
  Stage stage_ = Stage::kReleased;
  std::thread::id callback_thread_;
};

}  // namespace http
