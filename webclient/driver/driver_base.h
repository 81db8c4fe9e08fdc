// The step-wise HTTP request over a socket, the reading of its body, and its worker threads.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "webclient/driver/driver.h"

class VEKThreadHttpCallback;
class ZORHttpSock;
class ZORThreadHttpDownload;

namespace http {
class Transfer;
struct BodyPiece;
}  // namespace http

// A request takes its threads when it is opened, which limits the requests of the whole process.
// When the response head is in they are started, or given back if there is nothing to do.
class ZORHttpDriverBase : public ZORHttpDriver {
 public:
  ~ZORHttpDriverBase() override;

  HRESULT OpenRequest(const char* verb, const char* url, unsigned flags,
                      const char** accept_types) override;
  HRESULT SendRequest(const char* data, unsigned long size, int has_body) override;
  HRESULT SendRequest(VEKSysHttpStreamer* streamer) override;
  HRESULT SendRawData(const char* data, unsigned long size) override;

  HRESULT GetResponseHeaders(char** value, unsigned long* length, unsigned long* index,
                             unsigned query, const char* name) override;
  HRESULT DownloadEx(int flags, unsigned long* length, char** body, int* finished) override;

  HRESULT GetOptions(unsigned option, void* value, unsigned long* length) override;
  HRESULT SetOptions(unsigned option, const void* value, unsigned long length) override;

  void WaitForRelease() override;
  void WaitForSender() override;
  HRESULT ReleaseFromClient() override;

  // For a protocol that takes the connection over after the response head.
  void DoWithoutThreads() { uses_threads_ = false; }
  ZORHttpSock& socket() { return *socket_; }
  const std::string& raw_headers() const { return exchange_.raw_headers; }

 protected:
  // What one send of a request builds up.
  struct Exchange {
    enum class Stage { kNone, kOpened, kHeadSent, kAnswered };

    Stage stage = Stage::kNone;
    std::string verb{};
    std::string head{};  // Without its blank line.
    bool is_chunked = false;
    HRESULT upload_result = kOk;
    std::optional<HRESULT> close_result{};
    std::string raw_headers{};  // With the names in lower case.
    bool end_of_data = false;
    HRESULT body_result = kOk;
  };

  ZORHttpDriverBase(std::unique_ptr<ZORHttpSock> socket, short major, short minor);

  // Connects for url_, or finds the connection fit for it, and builds the head.
  virtual HRESULT RequestCreate(const char* const* accept_types) = 0;
  virtual HRESULT KVHttpInternetWriteFile(std::string_view bytes) = 0;
  virtual HRESULT CloseConnection() = 0;
  // A front end may show the error here, before the send is repeated.
  virtual void DisplayDlg(unsigned error);

  // Traces the failure of a step. It ends a step-wise request; a one-shot request ends by itself.
  HRESULT FailStep(const char* where, const char* what, HRESULT result);
  void StartThreads() final;
  void AbandonRequest(HRESULT reason) final;
  // Takes the connection back from whatever the last request left running.
  void EndTransfer();

  const std::unique_ptr<ZORHttpSock> socket_;
  Exchange exchange_;

 private:
  HRESULT SendOnCallbackThread(http::Request request) final;
  HRESULT SendRequestAsync(int has_body) final;
  bool IsResendRequest(HRESULT error) final;
  HRESULT AddStoredCookies();
  HRESULT WriteBody(std::string_view bytes);
  HRESULT PullStream(VEKSysHttpStreamer& streamer);
  bool IsBodyVerb() const;
  bool IsHttps() const;

  HRESULT GetBody(int flags, unsigned long* length, char** body) final;
  http::BodyPiece NextPiece();
  void EndBody(HRESULT result);

  HRESULT GetThreads(bool with_download, bool with_callback);
  void StartDLThread();
  void StartCBThread(http::Reference<ZORHttpDriver> driver, std::optional<http::Request> request);
  void GiveBackDownloadThread();
  void StopThreads() final;

  bool uses_threads_ = true;
  bool async_sending_ = false;  // The callback thread is running the request.
  bool has_callback_ = false;   // The body goes to the callback thread.
  bool is_in_flight_ = false;   // From GetThreads until StartThreads or AbandonRequest.
  // Taken and not yet started.
  ZORThreadHttpDownload* download_thread_ = nullptr;
  VEKThreadHttpCallback* callback_thread_ = nullptr;
  http::Reference<VEKHttpAsyncObject> receiver_;  // The option may change before the start.

  std::mutex transfer_mutex_;  // Lets any thread cancel while the pointer is being replaced.
  std::shared_ptr<http::Transfer> transfer_;
};
