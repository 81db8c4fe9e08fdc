#include "webclient/websocket/reader_thread.h"

#include "webclient/results.h"
#include "webclient/sockets/tcp_socket.h"
#include "webclient/websocket/frames.h"

void AsyncWSInfo::SetReceiver(VEKHttpAsyncObject* receiver) {
  const std::lock_guard lock{mutex_};
  receiver_ = http::Reference<VEKHttpAsyncObject>::Share(receiver);
}

http::Reference<VEKHttpAsyncObject> AsyncWSInfo::receiver() const {
  const std::lock_guard lock{mutex_};
  return receiver_;
}

VEKThreadWSDownload::VEKThreadWSDownload(ZORHttpSock& socket, http::FrameSender& sender,
                                         const AsyncWSInfo& info)
    : VEKThreads{"WSDownload"}, socket_{socket}, sender_{sender}, info_{info} {
  queue_.BeginReading(socket);
}

VEKThreadWSDownload::~VEKThreadWSDownload() {
  queue_.Cancel();
  Join();
}

int VEKThreadWSDownload::Begin(void*) {
  while (RealDownload()) continue;
  return 0;
}

bool VEKThreadWSDownload::RealDownload() {
  http::Frame frame;
  const HRESULT status = http::ReceiveFrame(socket_, sender_, frame);
  const bool is_last = Failed(status) || frame.opcode == http::Opcode::kClose;
  if (queue_.IsCancelled()) return false;

  const http::Reference<VEKHttpAsyncObject> receiver = info_.receiver();
  if (!receiver && !is_last) return queue_.Push({.bytes = std::move(frame.payload)});
  if (receiver && is_last) {
    receiveInfo record{.status = status};
    receiver->ReceiveCallBack(0, &record);
  } else if (receiver) {
    const std::size_t size = frame.payload.size();
    if (Succeeded(http::DeliverBytes(*receiver, std::move(frame.payload), size))) return true;
  }
  return queue_.Push(http::BodyPiece::Failure(Failed(status) ? status : http::kDisconnected));
}

http::BodyPiece VEKThreadWSDownload::Pop() {
  return queue_.Pop().value_or(http::BodyPiece::Failure(http::kDisconnected));
}
