// The TCP connection under a driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "system/descriptor.h"
#include "webclient/sockets/base_socket.h"

struct addrinfo;

namespace http {

struct Endpoint {
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

}  // namespace http

// One thread may send while another reads, and any thread may interrupt. The object can connect
// again after its connection has ended.
class ZORHttpSock : public ZORBaseSock {
 public:
  explicit ZORHttpSock(unsigned driver_id);
  ~ZORHttpSock() override;

  // Connects to the proxy if there is one, else to `target`. The send time-out bounds the attempt.
  // kNameNotResolved, or kFail when no address answers.
  HRESULT Connect(const http::Endpoint& target, const std::optional<http::Endpoint>& proxy);
  // Asks the connected proxy for a tunnel to the target; kCannotConnect when it refuses.
  HRESULT ConnectHTTP(const http::Endpoint& proxy);
  virtual void CloseConnection();

  ssize_t Send(std::string_view bytes) override;

  // The send and receive time-outs, which apply from the next Connect on. 0 means none.
  HRESULT SetOptions(unsigned option, const void* value, int length);
  HRESULT GetOptions(unsigned option, void* value, int* length) const;

  // Waits for bytes from the network: kTimedOut, or kFail when the peer has closed.
  HRESULT Wait(int milliseconds);
  // kOk unless the connection is closed on either side. Consumes nothing.
  HRESULT IsSocketAlive();
  // Alive, with the last body read and nothing after it: fit to carry another request.
  bool IsIdle();

  // Makes the pending call fail, and every later one until Resume.
  void Interrupt();
  void Resume();
  // Keeps the connection from being used again; CloseConnection will end it.
  void MarkClosed() { open_ = false; }

  bool IsOpen() const { return open_; }
  // That of the last Connect; the host is empty before the first.
  const http::Endpoint& target() const { return target_; }

 protected:
  enum class Pending { kNothing, kBytes, kClosed };

  // What the transport holds for us at this moment.
  virtual Pending Peek();
  ssize_t ReceiveNetwork(std::span<char> into) override;

  // One system call with `flags`: a count, or the negated errno. Neither raises SIGPIPE.
  ssize_t SendOnce(std::string_view bytes, int flags) const;
  ssize_t ReceiveOnce(std::span<char> into, int flags) const;

 private:
  // 0, or the errno of the failure.
  int ConnectTo(const addrinfo& address);
  void ApplyTimeout(int socket_option, const char* name, std::uint32_t milliseconds) const;
  void SetDescriptor(ZORSysDescriptor descriptor);

  http::Endpoint target_;
  std::uint32_t send_timeout_ = 0;
  std::uint32_t receive_timeout_ = 0;

  std::mutex descriptor_mutex_;  // Keeps Interrupt off a descriptor that is being replaced.
  ZORSysDescriptor descriptor_;
  std::atomic<bool> open_ = false;
  std::atomic<bool> interrupted_ = false;
};
