// Reports to a performance callback, if there is one.
#pragma once

#include "system/sync/calendar_time.h"
#include "webclient/base/reference.h"
#include "webclient/callbacks.h"

namespace http {

class PerfProbe {
 public:
  PerfProbe() = default;
  explicit PerfProbe(ZORSysHTTPPerfInfoCB* callback)
      : callback_{Reference<ZORSysHTTPPerfInfoCB>::Share(callback)} {}

  template <typename Action>
  auto TimeRead(Action read) const {
    if (callback_) callback_->BeforeRead(Now());
    auto result = read();
    if (callback_) callback_->AfterRead(Now());
    return result;
  }

  template <typename Action>
  auto TimeWrite(Action write) const {
    if (callback_) callback_->BeforeWrite(Now());
    auto result = write();
    if (callback_) callback_->AfterWrite(Now());
    return result;
  }

  void DownloadDone() const {
    if (callback_) callback_->DownloadDone(Now(), 0, 0);
  }

 private:
  static long Now() {
    long milliseconds = 0;
    VEKSysTSTime::GetSystemTime(&milliseconds, nullptr);
    return milliseconds;
  }

  Reference<ZORSysHTTPPerfInfoCB> callback_;
};

}  // namespace http
