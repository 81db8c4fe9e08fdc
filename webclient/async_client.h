// The verbs of the HTTP client, and the choice of a driver for each URL. Callers use VEKHttpClient.
#pragma once

#include "system/result.h"
#include "webclient/base/reference.h"
#include "webclient/callbacks.h"
#include "webclient/constants.h"

struct stat;
struct stat64;

// One thread uses a client at a time, but any thread may call Cancel. Every operation gives
// http::kRefused when there is no driver.
//
// A verb gives 0 for a 2xx answer, the negated status for another, or a code of
// webclient/results.h. It follows up to ten redirects, with the same verb and body; one that
// changes the scheme is not followed. `flags` are http::RequestFlag bits.
//
// Every output may be null. `*body` must be null or an earlier body, which is released; it receives
// a terminated array to release with delete[], or null for an empty body. `*keep_alive` receives 0
// when the server asked to close the connection. A body that is not taken is left for Download.
class ZORHttpAsyncClient {
 public:
  // A null or empty agent stands for the default one; the numbers are the HTTP version.
  ZORHttpAsyncClient(const char* user_agent, short major, short minor);
  // Asks an outside library for the driver of that name, and does without when there is none.
  ZORHttpAsyncClient(const char* driver_name, const char* user_agent, short major, short minor);
  // Takes over one reference on a ZORHttpDriver, and keeps that driver whatever the URL.
  explicit ZORHttpAsyncClient(void* driver);
  virtual ~ZORHttpAsyncClient();
  ZORHttpAsyncClient(const ZORHttpAsyncClient&) = delete;
  ZORHttpAsyncClient& operator=(const ZORHttpAsyncClient&) = delete;

  // Options belong to the driver: they survive the change to https, but no other change of scheme.
  virtual HRESULT SetOptions(unsigned option, const void* value, unsigned long length);
  virtual HRESULT GetOptions(unsigned option, void* value, unsigned long* length);
  // The client keeps a reference; null removes the object. The next request waits for its
  // callbacks.
  virtual HRESULT SetAsyncObject(VEKHttpAsyncObject* object);
  virtual HRESULT SetAsycObject(VEKHttpAsyncObject* object) { return SetAsyncObject(object); }
  // For conversations whose bodies hold secrets.
  void KeepBodiesOutOfTrace() { dumps_bodies_ = false; }

  // Neither opens anything: the first checks its argument, the second chooses the driver.
  virtual HRESULT Connect(const char* host, unsigned short /*unused*/, int /*unused*/);
  virtual HRESULT Connection(const char* url);

  virtual HRESULT Get(const char* url, int flags, char** body, int* length, int* keep_alive);
  virtual HRESULT Get(const char* url, int flags, int* keep_alive);
  // `range_kind` is an http::RangeKind.
  virtual HRESULT GetSegment(const char* url, int flags, int range_kind, long start,
                             unsigned long value, char** body, int* length, int* keep_alive);
  virtual HRESULT GetSegment(const char* url, int flags, int range_kind, long start,
                             unsigned long value, int* keep_alive);
  virtual HRESULT Options(const char* url, int flags);

  virtual HRESULT Post(const char* url, int flags, const char* data, unsigned long size,
                       tagTypeFormat format, int* keep_alive, char** body, int* length);
  virtual HRESULT Post(const char* url, int flags, const char* data, unsigned long size,
                       tagTypeFormat format, int* keep_alive);
  virtual HRESULT Post(const char* url, int flags, tagTypeFormat format, int* keep_alive);
  virtual HRESULT Post(const char* url, int flags, tagTypeFormat format,
                       VEKSysHttpStreamer* streamer, int* keep_alive, char** body, int* length);
  virtual HRESULT Post(const char* url, int flags, tagTypeFormat format,
                       VEKSysHttpStreamer* streamer, int* keep_alive);

  // These four always leave the body for Download. The last two ignore http::kPersistent.
  virtual HRESULT Put(const char* url, int flags, const char* data, unsigned long size,
                      tagTypeFormat format, int* keep_alive, char** body, int* length);
  virtual HRESULT Put(const char* url, int flags, tagTypeFormat format, int* keep_alive);
  virtual HRESULT Patch(const char* url, int flags, const char* data, unsigned long size,
                        tagTypeFormat format, int* keep_alive, char** body, int* length);
  virtual HRESULT Patch(const char* url, int flags, tagTypeFormat format, int* keep_alive);
  virtual HRESULT Delete(const char* url, int flags, char** body, int* length, int* keep_alive);
  virtual HRESULT Delete(const char* url, int flags, int* keep_alive);
  virtual HRESULT Link(const char* url, int flags, char** body, int* length, int* keep_alive);
  virtual HRESULT Link(const char* url, int flags, int* keep_alive);

  // Fills in the size, and the mode: that of a folder when the size is 0. With a callback object
  // that can send, only the form without a record is offered (http::kUnsupported otherwise): the
  // object is told the size.
  virtual HRESULT Head64(const char* url, struct stat64* record);
  virtual HRESULT Head64(const char* url);
  // http::kUnsupported.
  virtual HRESULT Head(const char* url, struct stat* record);
  virtual HRESULT Head(const char* url);

  // A request in steps, which follows no redirect and leaves the status to GetResponseHeaders.
  // `accept_types` ends with a null pointer; null accepts anything.
  virtual HRESULT OpenRequest(const char* verb, const char* url, unsigned flags,
                              const char** accept_types);
  // Lines that end in CR LF, for the open request or else the next one. `mode` is an
  // http::HeaderMode.
  virtual HRESULT AddRequestHeaders(const char* text, unsigned mode);
  // Sends the request and receives the response head. Without data, a POST, PUT or PATCH instead
  // begins a chunked body.
  virtual HRESULT SendRequest(const char* data, unsigned long size);
  // More of the body. Without data it is CloseRequest, and gives the negated status from 400 up.
  virtual HRESULT SendRawData(const char* data, unsigned long size);
  // Ends the body and receives the response head.
  virtual HRESULT CloseRequest();

  // `query` is an http::Query; `name` goes with kQueryByName. The caller releases `*value` with
  // delete[]. `index`, starting at 0, walks through the headers of one name.
  virtual HRESULT GetResponseHeaders(char** value, unsigned long* length, unsigned long* index,
                                     unsigned query, const char* name);
  // The body, or with http::kOnePiece its next piece. `*finished` starts at 0, and becomes 1 when
  // nothing more will come, which is also the case after a failure.
  virtual HRESULT DownloadEx(int flags, unsigned long* length, char** body, int* finished);
  // kFail; see VEKHttpClient.
  virtual HRESULT Download(unsigned long* length, char** body);
  // Makes the request in progress fail, and ends its connection.
  HRESULT Cancel();

  // Replaces the driver unless it fits the scheme of `url`.
  virtual HRESULT DRIVERSWITCH(const char* url);

 protected:
  // Null when there is none. Waits while the callback thread is sending on it.
  ZORHttpDriver* AvailableDriver();

 private:
  // The driver for a new request, or null.
  ZORHttpDriver* DriverFor(const char* url, http::BodyMode body_mode = http::kReadBody);

  http::Reference<ZORHttpDriver> driver_;
  http::Reference<VEKHttpAsyncObject> async_object_;
  const bool no_switch_ = false;
  bool dumps_bodies_ = true;
};
