#include "webclient/async_client.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "system/sync/library_manager.h"
#include "webclient/results.h"
#include "webclient/tls/tls_driver.h"
#include "webclient/websocket/websocket_driver.h"

using http::kRefused;

namespace {

using DriverReference = http::Reference<ZORHttpDriver>;
using DriverBuilder = ZORHttpDriver* (*)(const char* user_agent, short major, short minor);
using DriverLoader = int (*)(const char* driver_name, DriverBuilder* builder);

// Guards the outside builder, and each client's driver pointer against Cancel.
constinit std::mutex switch_mutex;
DriverBuilder outside_builder = nullptr;

void GetLoadExternHttpDriver(const char* driver_name) {
  void* const loader = VEKThrLibraryManager::GetFunctionAddress("RW4GROUP", "ZORLoadHttpDriver");
  if (loader) reinterpret_cast<DriverLoader>(loader)(driver_name, &outside_builder);
}

ZORHttpDriver* BuildNamedDriver(const char* name, const char* user_agent, short major,
                                short minor) {
  const std::lock_guard lock{switch_mutex};
  GetLoadExternHttpDriver(name);
  ZORHttpDriver* const driver =
      outside_builder ? outside_builder(user_agent, major, minor) : nullptr;
  return driver ? driver : new ZORHttpKVDriver{user_agent, major, minor};
}

// Null when `current` will do.
ZORHttpDriver* BuildDriverFor(std::string_view url, ZORHttpDriver& current) {
  const int type = current.GetType();
  const char* const user_agent = current.user_agent().c_str();
  const auto [major, minor] = current.version();
  // The WebSocket driver reads its first number as its reader mode: callers that want the
  // automatic reader make their client with 2 as the minor version.
  if (url.starts_with("ws://") && type != http::kWebSocketDriver)
    return new VEKHttpWSDriver{user_agent, minor, minor};
  if (url.starts_with("https://") && type != http::kTlsDriver)
    return VEKBuildHttpDriverWithCopy(dynamic_cast<ZORHttpKVDriver*>(&current));
  if (url.starts_with("http://") && type != http::kPlainDriver)
    return new ZORHttpKVDriver{user_agent, major, minor};
  return nullptr;
}

int MapFlags(int flags) {
  constexpr int kConnectionBits = 0xF;
  if ((flags & kConnectionBits) != http::kPersistent) return flags;
  return (flags & ~http::kPersistent) | http::kKeepAlive;
}

}  // namespace

ZORHttpAsyncClient::ZORHttpAsyncClient(const char* user_agent, short major, short minor)
    : driver_{DriverReference::Adopt(new ZORHttpKVDriver{user_agent, major, minor})} {}

ZORHttpAsyncClient::ZORHttpAsyncClient(const char* driver_name, const char* user_agent, short major,
                                       short minor)
    : driver_{DriverReference::Adopt(BuildNamedDriver(driver_name, user_agent, major, minor))} {}

ZORHttpAsyncClient::ZORHttpAsyncClient(void* driver)
    : driver_{DriverReference::Adopt(static_cast<ZORHttpDriver*>(driver))}, no_switch_{true} {}

ZORHttpAsyncClient::~ZORHttpAsyncClient() {
  if (driver_) driver_->ReleaseFromClient();
}

HRESULT ZORHttpAsyncClient::DRIVERSWITCH(const char* url) {
  if (!driver_) return kOk;
  driver_->WaitForRelease();
  ++ZORHttpDriver::_DriverID;
  if (no_switch_ || !url) return kOk;

  DriverReference other = DriverReference::Adopt(BuildDriverFor(url, *driver_));
  if (!other) return kOk;
  driver_->ReleaseFromClient();
  const std::lock_guard lock{switch_mutex};
  std::swap(driver_, other);
  return kOk;
}

ZORHttpDriver* ZORHttpAsyncClient::DriverFor(const char* url, http::BodyMode body_mode) {
  if (!driver_) return nullptr;
  DRIVERSWITCH(url);
  driver_->SetDumpsBodies(dumps_bodies_);
  if (async_object_) SetOptions(VEKHTTP_OPTION_SET_CALLBACK, async_object_.get(), sizeof(void*));
  if (body_mode != http::kReadBody)
    SetOptions(VEKHTTP_OPTION_BODY_MODE, &body_mode, sizeof body_mode);
  return driver_.get();
}

ZORHttpDriver* ZORHttpAsyncClient::AvailableDriver() {
  if (driver_) driver_->WaitForSender();
  return driver_.get();
}

HRESULT ZORHttpAsyncClient::SetOptions(unsigned option, const void* value, unsigned long length) {
  if (!driver_) return kRefused;
  driver_->WaitForRelease();
  return driver_->SetOptions(option, value, length);
}

HRESULT ZORHttpAsyncClient::GetOptions(unsigned option, void* value, unsigned long* length) {
  return AvailableDriver() ? driver_->GetOptions(option, value, length) : kRefused;
}

HRESULT ZORHttpAsyncClient::SetAsyncObject(VEKHttpAsyncObject* object) {
  if (!driver_) return kFail;
  driver_->WaitForRelease();
  async_object_ = http::Reference<VEKHttpAsyncObject>::Share(object);
  return driver_->SetOptions(VEKHTTP_OPTION_SET_CALLBACK, object, sizeof(void*));
}

HRESULT ZORHttpAsyncClient::Connect(const char* host, unsigned short, int) {
  return driver_ && host ? kOk : kRefused;
}

HRESULT ZORHttpAsyncClient::Connection(const char* url) {
  return driver_ ? DRIVERSWITCH(url) : kRefused;
}

HRESULT ZORHttpAsyncClient::Get(const char* url, int flags, char** body, int* length,
                                int* keep_alive) {
  return DriverFor(url) ? driver_->Get(url, MapFlags(flags), body, length, keep_alive) : kRefused;
}

HRESULT ZORHttpAsyncClient::Get(const char* url, int flags, int* keep_alive) {
  return Get(url, flags, nullptr, nullptr, keep_alive);
}

HRESULT ZORHttpAsyncClient::GetSegment(const char* url, int flags, int range_kind, long start,
                                       unsigned long value, char** body, int* length,
                                       int* keep_alive) {
  if (!DriverFor(url)) return kRefused;
  return driver_->GetSegment(url, MapFlags(flags), range_kind, start, value, body, length,
                             keep_alive);
}

HRESULT ZORHttpAsyncClient::GetSegment(const char* url, int flags, int range_kind, long start,
                                       unsigned long value, int* keep_alive) {
  return GetSegment(url, flags, range_kind, start, value, nullptr, nullptr, keep_alive);
}

HRESULT ZORHttpAsyncClient::Options(const char* url, int flags) {
  return DriverFor(url) ? driver_->Options(url, MapFlags(flags)) : kRefused;
}

HRESULT ZORHttpAsyncClient::Post(const char* url, int flags, const char* data, unsigned long size,
                                 tagTypeFormat format, int* keep_alive, char** body, int* length) {
  if (!DriverFor(url)) return kRefused;
  return driver_->Post(url, MapFlags(flags), data, size, format, keep_alive, body, length);
}

HRESULT ZORHttpAsyncClient::Post(const char* url, int flags, const char* data, unsigned long size,
                                 tagTypeFormat format, int* keep_alive) {
  return Post(url, flags, data, size, format, keep_alive, nullptr, nullptr);
}

HRESULT ZORHttpAsyncClient::Post(const char* url, int flags, tagTypeFormat format,
                                 int* keep_alive) {
  return Post(url, flags, nullptr, 0, format, keep_alive, nullptr, nullptr);
}

HRESULT ZORHttpAsyncClient::Post(const char* url, int flags, tagTypeFormat format,
                                 VEKSysHttpStreamer* streamer, int* keep_alive, char** body,
                                 int* length) {
  if (!DriverFor(url)) return kRefused;
  return driver_->Post(url, MapFlags(flags), format, streamer, keep_alive, body, length);
}

HRESULT ZORHttpAsyncClient::Post(const char* url, int flags, tagTypeFormat format,
                                 VEKSysHttpStreamer* streamer, int* keep_alive) {
  return Post(url, flags, format, streamer, keep_alive, nullptr, nullptr);
}

HRESULT ZORHttpAsyncClient::Put(const char* url, int flags, const char* data, unsigned long size,
                                tagTypeFormat format, int* keep_alive, char** body, int* length) {
  if (!DriverFor(url, http::kLeaveBodyUnread)) return kRefused;
  return driver_->Put(url, MapFlags(flags), data, size, format, keep_alive, body, length);
}

HRESULT ZORHttpAsyncClient::Put(const char* url, int flags, tagTypeFormat format, int* keep_alive) {
  return Put(url, flags, nullptr, 0, format, keep_alive, nullptr, nullptr);
}

HRESULT ZORHttpAsyncClient::Patch(const char* url, int flags, const char* data, unsigned long size,
                                  tagTypeFormat format, int* keep_alive, char** body, int* length) {
  if (!DriverFor(url, http::kLeaveBodyUnread)) return kRefused;
  return driver_->Patch(url, MapFlags(flags), data, size, format, keep_alive, body, length);
}

HRESULT ZORHttpAsyncClient::Patch(const char* url, int flags, tagTypeFormat format,
                                  int* keep_alive) {
  return Patch(url, flags, nullptr, 0, format, keep_alive, nullptr, nullptr);
}

// Delete and Link have always handed their flags to the driver unmapped, and callers that keep the
// connection open pass kKeepAlive themselves.
HRESULT ZORHttpAsyncClient::Delete(const char* url, int flags, char** body, int* length,
                                   int* keep_alive) {
  if (!DriverFor(url, http::kLeaveBodyUnread)) return kRefused;
  return driver_->Delete(url, flags, body, length, keep_alive);
}

HRESULT ZORHttpAsyncClient::Delete(const char* url, int flags, int* keep_alive) {
  return Delete(url, flags, nullptr, nullptr, keep_alive);
}

HRESULT ZORHttpAsyncClient::Link(const char* url, int flags, char** body, int* length,
                                 int* keep_alive) {
  if (!DriverFor(url, http::kLeaveBodyUnread)) return kRefused;
  return driver_->Link(url, flags, body, length, keep_alive);
}

HRESULT ZORHttpAsyncClient::Link(const char* url, int flags, int* keep_alive) {
  return Link(url, flags, nullptr, nullptr, keep_alive);
}

HRESULT ZORHttpAsyncClient::Head64(const char* url, struct stat64* record) {
  return DriverFor(url, http::kLeaveBodyUnread) ? driver_->Head(url, 0, record) : kRefused;
}

HRESULT ZORHttpAsyncClient::Head64(const char* url) {
  return Head64(url, http::NoRecord<struct stat64>());
}

HRESULT ZORHttpAsyncClient::Head(const char*, struct stat*) { return http::kUnsupported; }

HRESULT ZORHttpAsyncClient::Head(const char* url) {
  return Head(url, http::NoRecord<struct stat>());
}

HRESULT ZORHttpAsyncClient::OpenRequest(const char* verb, const char* url, unsigned flags,
                                        const char** accept_types) {
  return DriverFor(url) ? driver_->OpenRequest(verb, url, flags, accept_types) : kRefused;
}

HRESULT ZORHttpAsyncClient::AddRequestHeaders(const char* text, unsigned mode) {
  return AvailableDriver() ? driver_->AddRequestHeaders(text, mode) : kRefused;
}

HRESULT ZORHttpAsyncClient::SendRequest(const char* data, unsigned long size) {
  return AvailableDriver() ? driver_->SendRequest(data, size, data && size != 0) : kRefused;
}

HRESULT ZORHttpAsyncClient::SendRawData(const char* data, unsigned long size) {
  return AvailableDriver() ? driver_->SendRawData(data, size) : kRefused;
}

HRESULT ZORHttpAsyncClient::CloseRequest() {
  return AvailableDriver() ? driver_->CloseRequest() : kRefused;
}

HRESULT ZORHttpAsyncClient::GetResponseHeaders(char** value, unsigned long* length,
                                               unsigned long* index, unsigned query,
                                               const char* name) {
  if (!AvailableDriver()) return kRefused;
  return driver_->GetResponseHeaders(value, length, index, query, name);
}

HRESULT ZORHttpAsyncClient::DownloadEx(int flags, unsigned long* length, char** body,
                                       int* finished) {
  return AvailableDriver() ? driver_->DownloadEx(flags, length, body, finished) : kRefused;
}

HRESULT ZORHttpAsyncClient::Download(unsigned long*, char**) { return kFail; }

HRESULT ZORHttpAsyncClient::Cancel() {
  const std::lock_guard lock{switch_mutex};
  return driver_ ? driver_->Cancel() : kRefused;
}
