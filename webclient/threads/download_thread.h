// The worker that reads a body ahead of its consumer.
#pragma once

#include <cstdint>
#include <memory>

#include "webclient/base/perf_probe.h"
#include "webclient/threads/worker.h"

class ZORHttpSock;

namespace http {

class Transfer;
struct BodyPiece;

// Reads up to `limit` bytes of the socket's body, and fewer only at its end.
BodyPiece ReadBodyPiece(ZORHttpSock& socket, std::size_t limit, const PerfProbe& perf);

}  // namespace http

class ZORThreadHttpDownload final : public http::Worker {
 public:
  ZORThreadHttpDownload();

  // Fills `transfer` from `socket`, which must live until the transfer ends or is stopped.
  void Start(ZORHttpSock& socket, std::shared_ptr<http::Transfer> transfer, http::PerfProbe perf);

 private:
  struct Job {
    ZORHttpSock* socket = nullptr;
    std::shared_ptr<http::Transfer> transfer;
    http::PerfProbe perf;
  };

  void RunJob() override;
  // Passes on one piece; false when the job is over.
  bool RealDownload(std::uint64_t& total, HRESULT& status);

  Job job_;
};
