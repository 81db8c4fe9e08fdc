// The worker that talks to a caller's VEKHttpAsyncObject.
#pragma once

#include <memory>
#include <optional>

#include "webclient/driver/driver.h"
#include "webclient/threads/worker.h"

namespace http {
class Transfer;
}

class VEKThreadHttpCallback final : public http::Worker {
 public:
  struct Job {
    http::Reference<VEKHttpAsyncObject> receiver;
    std::shared_ptr<http::Transfer> transfer;
    // Keeps the connection alive when the client goes first. Empty for a request that has failed.
    http::Reference<ZORHttpDriver> driver;
    // To be sent before the transfer is delivered.
    std::optional<http::Request> request;
  };

  VEKThreadHttpCallback();

  void Start(Job job);

 private:
  void RunJob() override;
  // Sends the request. Returns the final record when no body is to follow.
  std::optional<receiveInfo> Write();
  // Delivers the body. Returns the final record, unless the receiver has refused a piece.
  std::optional<receiveInfo> Read();

  Job job_;
};
