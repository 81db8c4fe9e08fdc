#include "webclient/threads/callback_thread.h"

#include "webclient/results.h"
#include "webclient/threads/pool.h"
#include "webclient/threads/transfer.h"

using Stage = http::Transfer::Stage;

VEKThreadHttpCallback::VEKThreadHttpCallback() : Worker{"HttpCallback", "HTTPCBThread"} {
  trace_.Info("\tVEKThreadHttpCallback::VEKThreadHttpCallback");
}

void VEKThreadHttpCallback::Start(Job job) {
  job.transfer->EnterStage(job.request ? Stage::kSending : Stage::kDelivering);
  job_ = std::move(job);
  WakeUp();
}

void VEKThreadHttpCallback::RunJob() {
  trace_.Info("\tVEKThreadHttpCallback::Begin");
  const std::shared_ptr<http::Transfer> transfer = job_.transfer;
  transfer->SetCallbackThread();

  std::optional<receiveInfo> last = job_.request ? Write() : std::nullopt;
  transfer->EnterStage(Stage::kDelivering);
  if (!last) last = Read();
  transfer->StopDownload();
  trace_.Info("\tVEKThreadHttpCallback::EXIT THREAD: rc = <%x>", last ? last->status : kOk);
  if (last && !transfer->IsCancelled()) job_.receiver->ReceiveCallBack(0, &*last);

  job_ = {};
  ZORThreadHttpPool::getInstance()->ReleaseVEKThreadHttCallback(this);
  transfer->EnterStage(Stage::kReleased);
}

std::optional<receiveInfo> VEKThreadHttpCallback::Write() {
  const HRESULT result = job_.driver->InternalHttpSendDataEx(*job_.request, {});
  if (Failed(result)) return receiveInfo{.status = result};
  if (job_.request->verb != "HEAD") return std::nullopt;
  return receiveInfo{.content_length = job_.driver->response().content_length};
}

std::optional<receiveInfo> VEKThreadHttpCallback::Read() {
  trace_.Info("\tVEKThreadHttpCallback::ModeRead");
  std::uint64_t total = 0;
  while (std::optional<http::BodyPiece> piece = job_.transfer->Pop()) {
    if (const std::size_t size = piece->bytes.size(); size > 0) {
      total += size;
      if (Failed(http::DeliverBytes(*job_.receiver, std::move(piece->bytes), total)))
        return std::nullopt;
    }
    if (Failed(piece->status)) return receiveInfo{.status = piece->status};
    if (piece->is_last) return receiveInfo{.total = total};
  }
  return receiveInfo{.status = http::kNoData};
}
