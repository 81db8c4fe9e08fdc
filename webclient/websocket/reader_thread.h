// The thread that reads a WebSocket's frames as they come.
#pragma once

#include <mutex>

#include "system/sync/threads.h"
#include "webclient/base/reference.h"
#include "webclient/callbacks.h"
#include "webclient/threads/transfer.h"
#include "webclient/websocket/frames.h"

class ZORHttpSock;

// Who is to get the frames, which may change while the reader runs.
class AsyncWSInfo {
 public:
  void SetReceiver(VEKHttpAsyncObject* receiver);
  http::Reference<VEKHttpAsyncObject> receiver() const;

 private:
  mutable std::mutex mutex_;
  http::Reference<VEKHttpAsyncObject> receiver_;
};

// Each frame becomes one record for the receiver, or without one a piece in the queue. The server's
// close frame gives a last, empty record; any other end gives a failure record.
class VEKThreadWSDownload final : public VEKThreads {
 public:
  // All three must outlive the thread.
  VEKThreadWSDownload(ZORHttpSock& socket, http::FrameSender& sender, const AsyncWSInfo& info);
  // Interrupts the connection if the thread is still reading, and waits for its end.
  ~VEKThreadWSDownload() override;

  int Begin(void* /*unused*/) override;

  // The next queued frame; a failure when no more will come.
  http::BodyPiece Pop();

 private:
  // Passes on one frame; false when reading is over.
  bool RealDownload();

  ZORHttpSock& socket_;
  http::FrameSender& sender_;
  const AsyncWSInfo& info_;
  http::Transfer queue_{http::Transfer::WhenFull::kWait};
};
