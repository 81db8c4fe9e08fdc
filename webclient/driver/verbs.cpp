// The verbs of ZORHttpDriver.

#include <sys/stat.h>

#include <limits>

#include "webclient/base/text.h"
#include "webclient/driver/driver.h"
#include "webclient/results.h"

namespace {

http::Request Bodiless(const char* verb, const char* url, int flags) {
  return {.verb = verb, .url = http::TextOr(url, ""), .flags = flags};
}

http::Request WithBody(const char* verb, const char* url, int flags, const char* data,
                       unsigned long size, tagTypeFormat format) {
  http::Request request = Bodiless(verb, url, flags);
  request.data = data;
  request.size = size;
  request.format = format;
  return request;
}

std::optional<std::string> RangeText(int kind, long start, unsigned long value) {
  using std::to_string;
  if (kind == http::kRangeByLength) return to_string(start) + '-' + to_string(start + value - 1);
  if (kind == http::kRangeByEnd) return (start ? to_string(start) : "") + '-' + to_string(value);
  return std::nullopt;
}

}  // namespace

HRESULT ZORHttpDriver::Get(const char* url, int flags, char** body, int* length, int* keep_alive) {
  return HttpSendData(Bodiless("GET", url, flags), keep_alive, body, length);
}

HRESULT ZORHttpDriver::Delete(const char* url, int flags, char** body, int* length,
                              int* keep_alive) {
  return HttpSendData(Bodiless("DELETE", url, flags), keep_alive, body, length);
}

HRESULT ZORHttpDriver::Link(const char* url, int flags, char** body, int* length, int* keep_alive) {
  return HttpSendData(Bodiless("LINK", url, flags), keep_alive, body, length);
}

HRESULT ZORHttpDriver::Options(const char* url, int flags) {
  return HttpSendDataEx(Bodiless("OPTIONS", url, flags), {});
}

HRESULT ZORHttpDriver::GetSegment(const char* url, int flags, int range_kind, long start,
                                  unsigned long value, char** body, int* length, int* keep_alive) {
  const std::optional<std::string> range = RangeText(range_kind, start, value);
  if (!range) {
    InitHeaders();
    return kInvalidArgument;
  }
  http::Request request = Bodiless("GET", url, flags);
  request.headers = "Accept-Ranges: bytes\r\nRange: bytes=" + *range + "\r\n";
  return HttpSendData(request, keep_alive, body, length);
}

HRESULT ZORHttpDriver::Head(const char* url, int flags, struct stat64* record) {
  if (!record) {
    InitHeaders();
    return kInvalidArgument;
  }
  const bool wants_record = record != http::NoRecord<struct stat64>();
  if (wants_record) *record = {};
  // Such an object takes the answer, so the record would stay empty.
  if (wants_record && IsSendCallBackCapable()) {
    InitHeaders();
    return http::kUnsupported;
  }
  const HRESULT result = HttpSendDataEx(Bodiless("HEAD", url, flags), {});
  if (Failed(result) || !wants_record) return result;

  if (response_.framing != http::BodyFraming::kByLength ||
      response_.content_length > std::numeric_limits<off64_t>::max())
    return kFail;
  record->st_size = static_cast<off64_t>(response_.content_length);
  record->st_mode = (record->st_size != 0 ? S_IFREG : S_IFDIR) | S_IRUSR | S_IWUSR;
  return kOk;
}

HRESULT ZORHttpDriver::Post(const char* url, int flags, const char* data, unsigned long size,
                            tagTypeFormat format, int* keep_alive, char** body, int* length) {
  return HttpSendData(WithBody("POST", url, flags, data, size, format), keep_alive, body, length);
}

HRESULT ZORHttpDriver::Post(const char* url, int flags, tagTypeFormat format,
                            VEKSysHttpStreamer* streamer, int* keep_alive, char** body,
                            int* length) {
  http::Request request = WithBody("POST", url, flags, nullptr, 0, format);
  request.streamer = streamer;
  return HttpSendData(request, keep_alive, body, length);
}

HRESULT ZORHttpDriver::Put(const char* url, int flags, const char* data, unsigned long size,
                           tagTypeFormat format, int* keep_alive, char** body, int* length) {
  return HttpSendData(WithBody("PUT", url, flags, data, size, format), keep_alive, body, length);
}

HRESULT ZORHttpDriver::Patch(const char* url, int flags, const char* data, unsigned long size,
                             tagTypeFormat format, int* keep_alive, char** body, int* length) {
  return HttpSendData(WithBody("PATCH", url, flags, data, size, format), keep_alive, body, length);
}

HRESULT ZORHttpDriver::HttpSendData(const http::Request& request, int* keep_alive, char** body,
                                    int* length) {
  unsigned long size = 0;
  const HRESULT result = HttpSendDataEx(request, {keep_alive, body, &size});
  if (length) *length = size <= std::numeric_limits<int>::max() ? static_cast<int>(size) : -1;
  return result;
}
