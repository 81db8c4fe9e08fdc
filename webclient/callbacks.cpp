#include "webclient/callbacks.h"

#include "webclient/driver/driver.h"

HRESULT VEKHttpAsyncObject::ReceiveCallBack(int, receiveInfo* info) {
  delete[] info->data;
  return kNotImplemented;
}

HRESULT VEKSysHttpStreamer::Send(const char* data, unsigned long length) {
  return driver_ ? driver_->SendRawData(data, length) : kFail;
}
