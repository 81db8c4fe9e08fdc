// What a caller implements to be called back during a request.
#pragma once

#include <cstdint>

#include "system/result.h"
#include "system/sync/ref_counter.h"

class ZORHttpDriver;

// A piece of the body; or without data, the end of the response: complete when `status` is 0.
struct receiveInfo {
  HRESULT status = kOk;
  std::uint64_t content_length = 0;  // Only in the answer to a HEAD request.
  std::uint32_t size = 0;
  char* data = nullptr;     // The receiver releases it with delete[].
  std::uint64_t total = 0;  // The bytes so far, this piece included.
};

struct sendInfo {
  std::uint64_t total = 0;  // The bytes sent so far.
  std::uint64_t length = 0;
  const char* data = nullptr;  // Stays the callback's.
};

// Takes response bodies on a worker thread, in place of the verbs' outputs and of Download.
class VEKHttpAsyncObject : public ZORSysRefCounter {
 public:
  // True: SendCallBack is asked again and again, until it gives no data.
  virtual bool IsChunkSend() { return false; }
  // True: the verbs return at once, and the worker thread sends what SendCallBack gives.
  virtual bool IsSendCallBackCapable() { return false; }
  virtual HRESULT SendCallBack(int /*unused*/, sendInfo* /*info*/) { return kNotImplemented; }
  // A failure ends the download. After that, and after Cancel, no further record comes.
  virtual HRESULT ReceiveCallBack(int /*unused*/, receiveInfo* info);
};

// Told the time, in milliseconds since 1970, on whichever thread moves the bytes.
class ZORSysHTTPPerfInfoCB : public ZORSysRefCounter {
 public:
  virtual void DownloadDone(long time, int /*unused*/, int /*unused*/) = 0;
  virtual void BeforeWrite(long time) = 0;
  virtual void AfterWrite(long time) = 0;
  virtual void BeforeRead(long time) = 0;
  virtual void AfterRead(long time) = 0;
};

// Supplies the body of an upload part by part.
class VEKSysHttpStreamer {
 public:
  enum State : int { kMoreToCome = 0, kDone = 1, kAbort = 2 };

  virtual ~VEKSysHttpStreamer() = default;

  virtual HRESULT GetLength(std::uint64_t& length, int& chunked) = 0;
  // Hands the next part to Send and sets a State.
  virtual HRESULT SendNext(std::uint64_t& count, int& state) = 0;
  // Goes back to the beginning, because the request may be sent again.
  virtual HRESULT Restart() = 0;

  void SetDriver(ZORHttpDriver* driver) { driver_ = driver; }
  // kFail outside a request.
  HRESULT Send(const char* data, unsigned long length);

 private:
  ZORHttpDriver* driver_ = nullptr;
};
