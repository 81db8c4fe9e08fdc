#include "webclient/driver/options.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

#include "webclient/base/process.h"
#include "webclient/base/trace.h"

namespace http {
namespace {

constexpr std::uint32_t kDefaultConnectTimeout = 9500;
constexpr std::uint32_t kTenHours = 36'000'000;
constexpr unsigned long kAnyLength = 0;

std::atomic<int> process_connect_timeout = 0;
std::atomic<int> process_send_timeout = 0;
std::atomic<int> process_receive_timeout = 0;

std::uint32_t UnlessZero(int value, std::uint32_t fallback) { return value ? value : fallback; }

struct Option {
  VEKHttpOption number;
  const char* name;
  unsigned long length;
  void (*store)(DriverOptions&, const void* value);
  void (*load)(const DriverOptions&, void* value) = nullptr;
};

template <auto kField>
constexpr Option WriteOnly(VEKHttpOption number, const char* name) {
  return {number, name, sizeof(std::declval<DriverOptions>().*kField),
          [](DriverOptions& options, const void* value) {
            std::memcpy(&(options.*kField), value, sizeof(options.*kField));
          }};
}

template <auto kField>
constexpr Option Readable(VEKHttpOption number, const char* name) {
  Option option = WriteOnly<kField>(number, name);
  option.load = [](const DriverOptions& options, void* value) {
    std::memcpy(value, &(options.*kField), sizeof(options.*kField));
  };
  return option;
}

template <auto kField>
constexpr Option Text(VEKHttpOption number, const char* name) {
  return {number, name, kAnyLength, [](DriverOptions& options, const void* value) {
            options.*kField = static_cast<const char*>(value);
          }};
}

void AddSecurityFlags(DriverOptions& options, const void* value) {
  std::uint32_t flags = 0;
  std::memcpy(&flags, value, sizeof flags);
  options.security_flags |= flags;
}

void StoreAsyncObject(DriverOptions& options, const void* value) {
  options.async_object = Reference<VEKHttpAsyncObject>::Share(
      static_cast<VEKHttpAsyncObject*>(const_cast<void*>(value)));
}

void StorePerfCallback(DriverOptions& options, const void* value) {
  options.perf = PerfProbe{static_cast<ZORSysHTTPPerfInfoCB*>(const_cast<void*>(value))};
}

#define NAMED(option) option, #option
constexpr Option kOptions[] = {
    Readable<&DriverOptions::connect_timeout>(NAMED(VEKHTTP_OPTION_CONNECT_TIMEOUT)),
    Readable<&DriverOptions::send_timeout>(NAMED(VEKHTTP_OPTION_SEND_TIMEOUT)),
    Readable<&DriverOptions::receive_timeout>(NAMED(VEKHTTP_OPTION_RECEIVE_TIMEOUT)),
    Readable<&DriverOptions::body_mode>(NAMED(VEKHTTP_OPTION_BODY_MODE)),
    Readable<&DriverOptions::url_encode_mode>(NAMED(VEKHTTP_OPTION_URL_ENCODE_MODE)),
    Readable<&DriverOptions::parent_window>(NAMED(VEKHTTP_PARENT_WINDOW_HANDLER)),
    Readable<&DriverOptions::keep_error_body>(NAMED(VEKHTTP_KEEP_ERROR_BODY)),
    WriteOnly<&DriverOptions::callback_auto_delete>(NAMED(VEKHTTP_OPTION_SET_CALLBACK_AUTO_DELETE)),
    WriteOnly<&DriverOptions::download_limit>(NAMED(VEKHTTP_OPTION_DOWNLOAD_LIMITATION)),
    WriteOnly<&DriverOptions::upload_limit>(NAMED(VEKHTTP_OPTION_UPLOAD_LIMITATION)),
    Text<&DriverOptions::user_name>(NAMED(VEKHTTP_OPTION_USERNAME)),
    Text<&DriverOptions::password>(NAMED(VEKHTTP_OPTION_PASSWORD)),
    Text<&DriverOptions::proxy_user_name>(NAMED(VEKHTTP_OPTION_PROXY_USERNAME)),
    Text<&DriverOptions::proxy_password>(NAMED(VEKHTTP_OPTION_PROXY_PASSWORD)),
    {NAMED(VEKHTTP_OPTION_SECURITY), sizeof(std::uint32_t), AddSecurityFlags},
    {NAMED(VEKHTTP_OPTION_SET_CALLBACK), sizeof(void*), StoreAsyncObject},
    {NAMED(VEKHTTP_OPTION_SET_PERFO_CALLBACK), sizeof(void*), StorePerfCallback},
};
#undef NAMED

const Option* FindOption(unsigned number) {
  const auto found = std::ranges::find(kOptions, number, &Option::number);
  return found == std::end(kOptions) ? nullptr : found;
}

void TraceNewValue(const DriverOptions& options, const Option& option, const Trace& trace) {
  constexpr char kWhere[] = "\tVEKHttpDriverBase::SetOptions";
  if (option.number == VEKHTTP_OPTION_BODY_MODE)
    trace.Info("%s (%s <%d>)", kWhere, option.name, options.body_mode);
  if (option.number == VEKHTTP_OPTION_DOWNLOAD_LIMITATION)
    trace.Info("%s (%s <%zd>)", kWhere, option.name, options.download_limit);
  if (option.number == VEKHTTP_OPTION_UPLOAD_LIMITATION)
    trace.Info("%s (%s <%zd>)", kWhere, option.name, options.upload_limit);
  if (option.number == VEKHTTP_PARENT_WINDOW_HANDLER)
    trace.Info("%s (WINDOW_HANDLER <0x%p>)", kWhere, options.parent_window);
}

}  // namespace

DriverOptions::DriverOptions()
    : connect_timeout{UnlessZero(process_connect_timeout, kDefaultConnectTimeout)},
      send_timeout{UnlessZero(process_send_timeout, kTenHours)},
      receive_timeout{UnlessZero(process_receive_timeout, kTenHours)},
      parent_window{ZORHttpWindowHandler::getInstance()->getWindowHandler()} {
  static const std::optional<long> imposed = EnvironmentNumber("VEKHttpGlobalConnectTimeout");
  if (imposed) connect_timeout = static_cast<std::uint32_t>(*imposed);
}

HRESULT DriverOptions::Set(unsigned number, const void* value, unsigned long length,
                           const Trace& trace) {
  constexpr char kWhere[] = "VEKHttpDriverBase::SetOptions";
  if (length == 0 || (!value && number != VEKHTTP_OPTION_SET_CALLBACK)) {
    trace.Warning("\tVEKHttpWDriver::SetOptions (E_INVALIDARG iBuffer <0x%p> iLen <%zd>)", value,
                  length);
    return kInvalidArgument;
  }
  const Option* const option = FindOption(number);
  if (!option) return ZORArchReturnHR(trace, kWhere, "(E_INVALIDARG 2)", kInvalidArgument);
  if (option->length != kAnyLength && option->length != length) {
    trace.Warning("\t%s (E_INVALIDARG iLen for %s)", kWhere, option->name);
    return kInvalidArgument;
  }
  option->store(*this, value);
  TraceNewValue(*this, *option, trace);
  return kOk;
}

HRESULT DriverOptions::Get(unsigned number, void* value, unsigned long* length,
                           const Trace& trace) const {
  const auto refuse = [&](const std::string& reason) {
    return ZORArchReturnHR(trace, "VEKHttpDriverBase::GetOptions", reason.c_str(),
                           kInvalidArgument);
  };
  if (!length) return refuse("(E_INVALIDARG ioLen)");
  const Option* const option = FindOption(number);
  const bool is_readable = option && option->load;
  if (!value) {
    if (!is_readable || number == VEKHTTP_OPTION_BODY_MODE) return refuse("(E_INVALIDARG iOption)");
    *length = option->length;
    trace.Info("\tVEKHttpDriverBase::GetOptions (ioLen should be %zd)", *length);
    return kOk;
  }
  if (!is_readable) return refuse("(default E_INVALIDARG)");
  if (*length != option->length) return refuse('(' + std::string{option->name} + " E_INVALIDARG)");
  option->load(*this, value);
  return kOk;
}

}  // namespace http

void ZORSysTO(int connect, int send, int receive) {
  http::process_connect_timeout = connect;
  http::process_send_timeout = send;
  http::process_receive_timeout = receive;
}
