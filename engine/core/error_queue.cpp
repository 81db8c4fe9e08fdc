#include "engine/core/error_queue.h"

#include <utility>

#include "engine/core/msg_catalog.h"
#include "engine/core/pipe_server.h"

namespace {

using Pipe = ZORInsPipeServerWrapper;

constexpr char kPushRequest[] = "ErrorQueuePush";

// For the operations that have no forwarded form.
ZORInsErrorQueue& LocalQueue() {
  Pipe::FunctionNotImplemented();
  return ZORInsErrorQueue::GetInstance();
}

}  // namespace

ZORInsErrorQueue& ZORInsErrorQueue::GetInstance() {
  static ZORInsErrorQueue queue;
  return queue;
}

void ZORInsErrorQueue::Push(std::string text, Type type, ResultCode code) {
  if (Pipe::HasPipeServer()) {
    Pipe::QueryPipeServer(kPushRequest,
                          {{"message", text}, {"type", static_cast<int>(type)}, {"res", code}});
    return;
  }
  ZORInsErrorQueue& queue = GetInstance();
  const std::lock_guard lock{queue.mutex_};
  queue.items_.push_back({std::move(text), type, code});
}

void ZORInsErrorQueue::Push(const ZORInsError::Exception& exception, Type type) {
  Push(exception.what(), type, exception.GetCode());
}

bool ZORInsErrorQueue::Push(const std::string& catalog, const std::string& key,
                            const std::vector<std::string>& parameters, Type type) {
  bool found = false;
  std::string text = ZORInsMsgCatalog::BuildMessage(catalog, key, parameters, &found);
  if (Pipe::HasPipeServer()) {
    Pipe::QueryPipeServer(kPushRequest, {{"message", text}, {"type", static_cast<int>(type)}});
  } else {
    Push(std::move(text), type);
  }
  return found;
}

void ZORInsErrorQueue::Pop() {
  ZORInsErrorQueue& queue = LocalQueue();
  const std::lock_guard lock{queue.mutex_};
  if (!queue.items_.empty()) queue.items_.pop_back();
}

void ZORInsErrorQueue::Clear() {
  ZORInsErrorQueue& queue = LocalQueue();
  const std::lock_guard lock{queue.mutex_};
  queue.items_.clear();
}

std::size_t ZORInsErrorQueue::GetSize() { return GetIterator().items_.size(); }

bool ZORInsErrorQueue::IsEmpty() { return GetSize() == 0; }

ZORInsErrorQueue::Iterator ZORInsErrorQueue::GetIterator() { return Iterator{LocalQueue()}; }
