// The driver, which carries the conversation of one client: here what all kinds have in common.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/sync/ref_counter.h"
#include "webclient/base/trace.h"
#include "webclient/constants.h"
#include "webclient/driver/options.h"
#include "webclient/protocol/response_head.h"

struct stat64;

namespace http {

// A one-shot request. The body is borrowed.
struct Request {
  std::string verb;
  std::string url;
  int flags = 0;
  std::string headers{};
  const char* data = nullptr;
  unsigned long size = 0;
  tagTypeFormat format = kFormatNoBody;
  VEKSysHttpStreamer* streamer = nullptr;
};

// Where the answer to a one-shot request goes. Each may be null.
struct Outputs {
  int* keep_alive = nullptr;
  char** body = nullptr;
  unsigned long* length = nullptr;
};

struct Version {
  short major = 1;
  short minor = 1;
};

// In place of a record, for a HEAD request whose answer is not wanted.
template <typename Record>
Record* NoRecord() {
  return reinterpret_cast<Record*>(1);
}

}  // namespace http

// Runs one-shot requests out of the steps that its subclasses provide. The public operations are
// those of VEKHttpClient, where they are described.
class ZORHttpDriver : public ZORSysRefCounter {
 public:
  // Counts drivers and requests; every trace line begins with it.
  static inline std::atomic<unsigned> _DriverID = 0;

  HRESULT Get(const char* url, int flags, char** body, int* length, int* keep_alive);
  HRESULT Delete(const char* url, int flags, char** body, int* length, int* keep_alive);
  HRESULT Link(const char* url, int flags, char** body, int* length, int* keep_alive);
  HRESULT GetSegment(const char* url, int flags, int range_kind, long start, unsigned long value,
                     char** body, int* length, int* keep_alive);
  HRESULT Head(const char* url, int flags, struct stat64* record);
  HRESULT Options(const char* url, int flags);
  HRESULT Post(const char* url, int flags, const char* data, unsigned long size,
               tagTypeFormat format, int* keep_alive, char** body, int* length);
  HRESULT Post(const char* url, int flags, tagTypeFormat format, VEKSysHttpStreamer* streamer,
               int* keep_alive, char** body, int* length);
  HRESULT Put(const char* url, int flags, const char* data, unsigned long size,
              tagTypeFormat format, int* keep_alive, char** body, int* length);
  HRESULT Patch(const char* url, int flags, const char* data, unsigned long size,
                tagTypeFormat format, int* keep_alive, char** body, int* length);

  // Any verb. `length` receives -1 for a body of 2 GB or more.
  HRESULT HttpSendData(const http::Request& request, int* keep_alive, char** body, int* length);
  // Leaves the request to the callback thread when the asynchronous object can send.
  HRESULT HttpSendDataEx(const http::Request& request, const http::Outputs& outputs);
  // Runs the request on this thread, following redirects.
  HRESULT InternalHttpSendDataEx(const http::Request& request, const http::Outputs& outputs);

  virtual HRESULT Connection(const char* url) = 0;
  virtual HRESULT OpenRequest(const char* verb, const char* url, unsigned flags,
                              const char** accept_types) = 0;
  virtual HRESULT AddRequestHeaders(const char* text, unsigned mode) = 0;
  virtual HRESULT BeginSendRequest(int with_length, unsigned long length, int chunked) = 0;
  virtual HRESULT SendRequest(const char* data, unsigned long size, int has_body) = 0;
  virtual HRESULT SendRequest(VEKSysHttpStreamer* streamer) = 0;
  virtual HRESULT SendRawData(const char* data, unsigned long size) = 0;
  virtual HRESULT CloseRequest() = 0;
  virtual HRESULT FinalizeRequest() { return kNotImplemented; }

  virtual HRESULT GetResponseHeaders(char** value, unsigned long* length, unsigned long* index,
                                     unsigned query, const char* name) = 0;
  HRESULT Download(unsigned long* length, char** body);
  virtual HRESULT DownloadEx(int flags, unsigned long* length, char** body, int* finished) = 0;
  const char* GetLastRedirectUrl() const;
  const http::ResponseHead& response() const { return response_; }

  virtual HRESULT GetOptions(unsigned option, void* value, unsigned long* length) = 0;
  virtual HRESULT SetOptions(unsigned option, const void* value, unsigned long length) = 0;
  virtual int GetType() const = 0;
  void SetDumpsBodies(bool dumps) { dumps_bodies_ = dumps; }
  const std::string& user_agent() const { return user_agent_; }
  http::Version version() const { return version_; }

  HRESULT Cancel();
  // Waits until the callback thread has done with the last request, or at least with sending it.
  virtual void WaitForRelease() {}
  virtual void WaitForSender() {}
  // The client is about to drop its reference. A callback still gets the rest of its response.
  virtual HRESULT ReleaseFromClient() { return kNotImplemented; }

 protected:
  ZORHttpDriver();

  virtual HRESULT GetBody(int flags, unsigned long* length, char** body) = 0;
  virtual HRESULT Authenticate(std::string_view headers) = 0;
  // A hook for answering challenges; by default there are no credentials.
  virtual HRESULT GetCredentials(const char* url, int status, const char* scheme,
                                 const char* challenge, std::string* credentials);

  virtual HRESULT SendOnCallbackThread(http::Request /*request*/) { return kNotImplemented; }
  virtual HRESULT SendRequestAsync(int /*has_body*/) { return kNotImplemented; }
  // One of these two ends each request: the body is left for its consumer, or there is none.
  virtual void StartThreads() {}
  virtual void AbandonRequest(HRESULT /*reason*/) {}
  virtual void StopThreads() {}
  // Whether a send that failed with `error` is worth repeating.
  virtual bool IsResendRequest(HRESULT /*error*/) { return false; }

  // Analyses a response head, answers its challenge and stores its cookies.
  HRESULT AfterSend(std::string_view headers, const std::string& verb);
  void InitHeaders();
  void ManageUserAgent(const char* agent, int driver_type);
  void CopySettings(const ZORHttpDriver& source);
  bool IsSendCallBackCapable() const;

  const http::Trace trace_;
  http::DriverOptions options_;
  http::Version version_;
  bool dumps_bodies_ = true;
  std::string extra_headers_;  // Added before the next request was opened.

  // The request in progress.
  bool request_prepared_ = false;  // It is a one-shot request.
  unsigned resend_count_ = 0;
  int request_flags_ = 0;
  std::string url_;
  std::string encoded_url_;
  bool url_is_encoded_ = false;  // It comes from a Location header.
  std::optional<std::string> last_redirect_url_;
  http::ResponseHead response_;

 private:
  HRESULT CheckRequest(const http::Request& request) const;
  HRESULT SendUntilAnswered(const http::Request& request);
  HRESULT SendOnce(const http::Request& request, std::string url);
  HRESULT SendBody(const http::Request& request);
  HRESULT ReadAnswer(const http::Outputs& outputs);
  bool IsAccepted() const;
  bool RedirectChangesScheme() const;
  bool IsOffline() const;

  HRESULT AnalyseResponse(std::string_view headers);
  bool MayAuthenticate() const;
  HRESULT StoreCookies(std::string_view headers) const;

  void Trace(std::string_view body) const;
  void ComputeTrace(std::string_view bytes) const;

  std::string user_agent_;
};
