// The driver for "ws://".
//
//   client.OpenRequest("WS", "ws://host/path", 0, nullptr);
//   client.AddRequestHeaders("WS_TEXT", http::kJoinWithComma);  // Or "WS_BINARY"; it persists.
//   client.SendRequest(data, size);
//   client.DownloadEx(0, &length, &message, &finished);
//   client.CloseRequest();
//
// A message in parts begins with SendRequest(nullptr, 0), goes on with SendRawData and ends with
// SendRawData(nullptr, 0).
#pragma once

#include <memory>
#include <optional>

#include "webclient/driver/socket_driver.h"
#include "webclient/results.h"
#include "webclient/websocket/frames.h"
#include "webclient/websocket/reader_thread.h"

class VEKHttpWSDriver : public ZORHttpDriver {
 public:
  // With this mode the first send starts a reader thread, which hands each frame to the
  // asynchronous object. That object must not destroy the client from inside its callback.
  static constexpr short kAutomaticReader = 2;

  VEKHttpWSDriver(const char* /*unused*/, short mode, short /*unused*/);
  ~VEKHttpWSDriver() override;

  int GetType() const override;
  // Only the asynchronous object can be set; success is kFalse.
  HRESULT SetOptions(unsigned option, const void* value, unsigned long length) override;

  // kRefused for a 404, kFail for any other answer that is not the upgrade.
  HRESULT OpenRequest(const char* verb, const char* url, unsigned /*unused*/,
                      const char** /*unused*/) override;
  HRESULT AddRequestHeaders(const char* text, unsigned /*unused*/) override;
  HRESULT BeginSendRequest(int /*unused*/, unsigned long /*unused*/, int in_parts) override;
  HRESULT SendRequest(const char* data, unsigned long size, int is_whole) override;
  HRESULT SendRawData(const char* data, unsigned long size) override;
  HRESULT CloseRequest() override;
  // One message; while a reader thread runs, one of the frames that it has queued. kDisconnected
  // once the server has closed.
  HRESULT DownloadEx(int /*unused*/, unsigned long* length, char** body, int* /*unused*/) override;

  // Start and end the reader thread.
  HRESULT FinalizeRequest() override;
  HRESULT ReleaseData();

  HRESULT Connection(const char*) override { return http::kRefused; }
  HRESULT SendRequest(VEKSysHttpStreamer*) override { return http::kRefused; }
  HRESULT GetOptions(unsigned, void*, unsigned long*) override { return http::kRefused; }
  HRESULT GetResponseHeaders(char**, unsigned long*, unsigned long*, unsigned,
                             const char*) override {
    return http::kRefused;
  }

 private:
  enum class State { kNew, kOpen, kCloseSent };
  enum class Message { kWhole, kFirstPart, kLaterPart };  // What the next frame will be.

  HRESULT GetBody(int, unsigned long*, char**) override { return http::kRefused; }
  HRESULT Authenticate(std::string_view) override { return http::kRefused; }

  HRESULT RequestUpgrade(const std::string& url, const std::string& key);
  HRESULT SendAndStartReader(const char* data, unsigned long size);
  http::BodyPiece ReceiveMessage();

  const bool starts_reader_;
  State state_ = State::kNew;
  std::optional<http::Opcode> message_type_;
  Message next_frame_ = Message::kWhole;
  bool has_stopped_reading_ = false;

  AsyncWSInfo reader_info_;
  std::unique_ptr<ZORHttpKVDriver> inner_;
  http::FrameSender sender_;                     // On the socket of `inner_`.
  std::unique_ptr<VEKThreadWSDownload> reader_;  // Last: it uses the three above.
};
