#include "webclient/threads/download_thread.h"

#include <cinttypes>

#include "webclient/sockets/tcp_socket.h"
#include "webclient/threads/pool.h"
#include "webclient/threads/transfer.h"

namespace http {

BodyPiece ReadBodyPiece(ZORHttpSock& socket, std::size_t limit, const PerfProbe& perf) {
  BodyPiece piece;
  const std::size_t wanted = socket.NextPieceSize(limit);
  const std::span<char> room = piece.bytes.Prepare(wanted);
  if (room.size() < wanted) return BodyPiece::Failure(kOutOfMemory);
  std::size_t received = 0;
  piece.status = perf.TimeRead([&] { return socket.GetBody(room, received); });
  piece.bytes.Commit(received);
  piece.is_last = Failed(piece.status) || socket.IsTheEndReached();
  if (piece.is_last) perf.DownloadDone();
  return piece;
}

}  // namespace http

ZORThreadHttpDownload::ZORThreadHttpDownload() : Worker{"HttpDownload", "HTTPDLThread"} {
  trace_.Info("\tVEKThreadHttpDownload::VEKThreadHttpDownload");
}

void ZORThreadHttpDownload::Start(ZORHttpSock& socket, std::shared_ptr<http::Transfer> transfer,
                                  http::PerfProbe perf) {
  transfer->BeginReading(socket);
  job_ = {&socket, std::move(transfer), std::move(perf)};
  WakeUp();
}

void ZORThreadHttpDownload::RunJob() {
  trace_.Info("\tVEKThreadHttpDownload::DownloadThread");
  std::uint64_t total = 0;
  HRESULT status = kOk;
  while (RealDownload(total, status)) continue;
  if (job_.transfer->IsCancelled()) trace_.Info("\tVEKThreadHttpDownload::RealDownload Stoped");
  trace_.Info("\tVEKThreadHttpDownload::EXIT THREAD: Total Size read = <%" PRIu64 "> ; rc = <%x>",
              total, status);
  job_ = {};
  ZORThreadHttpPool::getInstance()->ReleaseVEKThreadHttpDownload(this);
}

bool ZORThreadHttpDownload::RealDownload(std::uint64_t& total, HRESULT& status) {
  constexpr std::size_t kLargestPiece = 32 * 1024;
  constexpr char kWhere[] = "\tVEKThreadHttpDownload::RealDownload";
  http::BodyPiece piece = http::ReadBodyPiece(*job_.socket, kLargestPiece, job_.perf);
  total += piece.bytes.size();
  status = piece.status;
  if (Failed(status)) trace_.Error(http::Here(), "%s (Error=0x%x)", kWhere, status);
  trace_.Info("%s Push %sin Queue Size=<%zu Bytes>, total pushed=<%" PRIu64 " Bytes>", kWhere,
              piece.is_last ? "End " : "", piece.bytes.size(), total);
  return job_.transfer->Push(std::move(piece));
}
