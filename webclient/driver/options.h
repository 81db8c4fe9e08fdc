// The options of a driver, set and read by number.
#pragma once

#include <cstdint>
#include <string>

#include "webclient/base/perf_probe.h"
#include "webclient/constants.h"

// Sets the time-outs, in milliseconds, of the drivers made from now on. 0 stands for the default.
extern "C" void ZORSysTO(int connect, int send, int receive);

namespace http {

class Trace;

struct DriverOptions {
  DriverOptions();

  // kInvalidArgument, with nothing changed, for an unknown option or a wrong length.
  HRESULT Set(unsigned option, const void* value, unsigned long length, const Trace& trace);
  // Without `value`, only tells the length.
  HRESULT Get(unsigned option, void* value, unsigned long* length, const Trace& trace) const;

  std::uint32_t connect_timeout;
  std::uint32_t send_timeout;
  std::uint32_t receive_timeout;
  std::uint32_t security_flags = 0;
  std::uint32_t body_mode = kReadBody;
  std::uint32_t callback_auto_delete = 0;
  std::uint32_t url_encode_mode = kDefaultUrlCoding;
  std::uint32_t keep_error_body = 0;
  std::uint64_t download_limit = 0;
  std::uint64_t upload_limit = 0;
  void* parent_window;
  std::string user_name;
  std::string password;
  std::string proxy_user_name;
  std::string proxy_password;
  Reference<VEKHttpAsyncObject> async_object;
  PerfProbe perf;
};

}  // namespace http
