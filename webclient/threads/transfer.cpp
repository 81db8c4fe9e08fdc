#include "webclient/threads/transfer.h"

#include <chrono>

#include "webclient/callbacks.h"
#include "webclient/results.h"
#include "webclient/sockets/tcp_socket.h"

namespace http {
namespace {

constexpr std::size_t kMostPieces = 64;

// Waking the consumer costs about as much as reading a piece. So for a short while it is woken only
// for a batch, and after that for any piece.
constexpr std::size_t kBatchPieces = 8;
constexpr std::chrono::milliseconds kBatchPatience{1};

}  // namespace

HRESULT DeliverBytes(VEKHttpAsyncObject& receiver, BodyBuffer bytes, std::uint64_t total) {
  receiveInfo record{.size = static_cast<std::uint32_t>(bytes.size()), .total = total};
  record.data = bytes.Release();
  return receiver.ReceiveCallBack(0, &record);
}

void Transfer::BeginReading(ZORHttpSock& socket) {
  const std::lock_guard lock{mutex_};
  socket_ = &socket;
}

bool Transfer::Push(BodyPiece piece) {
  std::unique_lock lock{mutex_};
  const bool is_last = piece.is_last;
  pieces_.push_back(std::move(piece));
  const auto has_room = [&] { return pieces_.size() < kMostPieces; };
  if (!is_last && when_full_ == WhenFull::kWait)
    changed_.wait(lock, [&] { return stopped_ || has_room(); });
  // A consumer that has to wait for the pieces reads them faster itself.
  const bool gives_way = consumer_caught_up_ && when_full_ == WhenFull::kLeaveToConsumer;
  const bool goes_on = !is_last && !stopped_ && !gives_way && has_room();
  if (!goes_on) socket_ = nullptr;
  const bool wakes = !goes_on || !awaits_batch_ || pieces_.size() >= kBatchPieces;
  lock.unlock();
  if (wakes) changed_.notify_all();
  return goes_on;
}

std::optional<BodyPiece> Transfer::Pop() {
  std::unique_lock lock{mutex_};
  const auto has_news = [&] { return stopped_ || !pieces_.empty() || !socket_; };
  consumer_caught_up_ |= pieces_.empty();
  awaits_batch_ = true;
  changed_.wait_for(lock, kBatchPatience, has_news);
  awaits_batch_ = false;
  changed_.wait(lock, has_news);
  if (stopped_) return BodyPiece::Failure(kNoData);
  if (pieces_.empty()) return std::nullopt;
  if (pieces_.size() >= kMostPieces) changed_.notify_all();
  BodyPiece piece = std::move(pieces_.front());
  pieces_.pop_front();
  return piece;
}

void Transfer::Stop() {
  stopped_ = true;
  pieces_.clear();
  if (socket_) socket_->Interrupt();
  changed_.notify_all();
}

void Transfer::StopDownload() {
  std::unique_lock lock{mutex_};
  Stop();
  changed_.wait(lock, [&] { return !socket_; });
}

void Transfer::Cancel() {
  const std::lock_guard lock{mutex_};
  cancelled_ = true;
  Stop();
}

bool Transfer::IsCancelled() const {
  const std::lock_guard lock{mutex_};
  return cancelled_;
}

void Transfer::EnterStage(Stage stage) {
  const std::lock_guard lock{mutex_};
  stage_ = stage;
  changed_.notify_all();
}

void Transfer::SetCallbackThread() {
  const std::lock_guard lock{mutex_};
  callback_thread_ = std::this_thread::get_id();
}

void Transfer::WaitForStage(Stage stage) {
  std::unique_lock lock{mutex_};
  if (callback_thread_ == std::this_thread::get_id()) return;
  changed_.wait(lock, [&] { return stage_ >= stage; });
}

bool Transfer::IsInUse() const {
  const std::lock_guard lock{mutex_};
  return stage_ != Stage::kReleased;
}

}  // namespace http
