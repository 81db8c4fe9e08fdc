// How ZORHttpDriverBase takes, starts, stops and gives back its worker threads.

#include <utility>

#include "webclient/driver/driver_base.h"
#include "webclient/results.h"
#include "webclient/sockets/tcp_socket.h"
#include "webclient/threads/callback_thread.h"
#include "webclient/threads/download_thread.h"
#include "webclient/threads/pool.h"
#include "webclient/threads/transfer.h"

using http::Transfer;

HRESULT ZORHttpDriverBase::GetThreads(bool with_download, bool with_callback) {
  EndTransfer();
  {
    const std::lock_guard lock{transfer_mutex_};
    transfer_ = std::make_shared<Transfer>(with_callback ? Transfer::WhenFull::kWait
                                                         : Transfer::WhenFull::kLeaveToConsumer);
  }
  is_in_flight_ = true;
  has_callback_ = with_callback;
  if (with_callback) receiver_ = options_.async_object;
  ZORThreadHttpPool* const pool = ZORThreadHttpPool::getInstance();
  if (with_download) download_thread_ = pool->getVEKThreadHttpDownload();
  if (with_callback && download_thread_) callback_thread_ = pool->getVEKThreadHttpCallback();
  if (with_download && !download_thread_)
    trace_.Warning("\tVEKHttpDriverBase::GetThreads  NO DL THREAD!!!!!!!");

  // Without a callback the caller's thread can do the reading.
  const HRESULT result = with_callback && !callback_thread_ ? kFail : kOk;
  trace_.Info("\tVEKHttpDriverBase::GetThreads (Error=<%x>)", result);
  return result;
}

HRESULT ZORHttpDriverBase::SendOnCallbackThread(http::Request request) {
  if (const HRESULT result = GetThreads(true, true); Failed(result)) {
    InitHeaders();
    AbandonRequest(result);
    return result;
  }
  async_sending_ = true;
  StartCBThread(http::Reference<ZORHttpDriver>::Share(this), std::move(request));
  return kOk;
}

void ZORHttpDriverBase::StartThreads() {
  if (!std::exchange(is_in_flight_, false)) return;
  async_sending_ = false;
  StartDLThread();
  StartCBThread(http::Reference<ZORHttpDriver>::Share(this), std::nullopt);
}

void ZORHttpDriverBase::AbandonRequest(HRESULT reason) {
  if (!std::exchange(is_in_flight_, false)) return;
  async_sending_ = false;
  exchange_.stage = Exchange::Stage::kNone;
  socket_->CloseConnection();
  GiveBackDownloadThread();
  transfer_->Push(http::BodyPiece::Failure(reason));
  StartCBThread({}, std::nullopt);
}

void ZORHttpDriverBase::StartDLThread() {
  // Waking a thread costs more than reading a body that has already arrived.
  const bool is_worthwhile = has_callback_ ? exchange_.verb != "HEAD" : !socket_->IsBodyBuffered();
  trace_.Info("\tVEKHttpDriverBase::StartDLThread (%s)", is_worthwhile ? "true" : "false");
  if (download_thread_ && is_worthwhile)
    std::exchange(download_thread_, nullptr)->Start(*socket_, transfer_, options_.perf);
  GiveBackDownloadThread();
}

void ZORHttpDriverBase::StartCBThread(http::Reference<ZORHttpDriver> driver,
                                      std::optional<http::Request> request) {
  if (!callback_thread_) return;
  trace_.Info("\tVEKHttpDriverBase::StartCBThread (%s)", driver ? "true" : "false");
  std::exchange(callback_thread_, nullptr)
      ->Start({std::move(receiver_), transfer_, std::move(driver), std::move(request)});
}

void ZORHttpDriverBase::GiveBackDownloadThread() {
  ZORThreadHttpPool::getInstance()->ReleaseVEKThreadHttpDownload(
      std::exchange(download_thread_, nullptr));
}

void ZORHttpDriverBase::StopThreads() {
  trace_.Info("\tVEKHttpDriverBase::StopThreads");
  const std::lock_guard lock{transfer_mutex_};
  if (transfer_) transfer_->Cancel();
  socket_->Interrupt();
}

void ZORHttpDriverBase::EndTransfer() {
  WaitForSender();
  AbandonRequest(http::kNoData);
  WaitForRelease();
  if (transfer_) transfer_->StopDownload();
  socket_->Resume();
}

void ZORHttpDriverBase::WaitForRelease() {
  if (transfer_) transfer_->WaitForStage(Transfer::Stage::kReleased);
}

void ZORHttpDriverBase::WaitForSender() {
  if (transfer_) transfer_->WaitForStage(Transfer::Stage::kDelivering);
}

HRESULT ZORHttpDriverBase::ReleaseFromClient() {
  if (!transfer_ || transfer_->IsInUse()) return kOk;
  AbandonRequest(http::kNoData);
  transfer_->StopDownload();
  return kOk;
}
