// How ZORHttpDriverBase hands the response body to its caller.

#include "webclient/driver/driver_base.h"
#include "webclient/results.h"
#include "webclient/sockets/tcp_socket.h"
#include "webclient/threads/download_thread.h"
#include "webclient/threads/transfer.h"

namespace {

// What the caller is told of a failure, which is nothing of the layers below.
HRESULT FailureForCaller(HRESULT failure, bool piecewise) {
  if (failure == http::kMoreThanAnnounced) return piecewise ? failure : http::kCutShort;
  const bool is_telling =
      failure == http::kCutShort || failure == http::kMalformed || failure == kOutOfMemory;
  return is_telling ? failure : http::kNoData;
}

}  // namespace

HRESULT ZORHttpDriverBase::GetBody(int flags, unsigned long* length, char** body) {
  constexpr char kWhere[] = "VEKHttpDriverBase::GetBody";
  trace_.Info("\t%s", kWhere);
  *body = nullptr;
  *length = 0;
  if (exchange_.stage != Exchange::Stage::kAnswered || has_callback_)
    return ZORArchReturnHR(trace_, kWhere, "(ERROR_INTERNET_DISCONNECTED)", http::kNoData);

  const bool piecewise = flags & http::kOnePiece;
  http::BodyBuffer gathered;
  while (!exchange_.end_of_data && !(piecewise && gathered.size() > 0)) {
    http::BodyPiece piece = NextPiece();
    if (!gathered.Append(std::move(piece.bytes))) piece = http::BodyPiece::Failure(kOutOfMemory);
    if (piece.is_last) EndBody(piece.status);
  }
  // Piece by piece, the bytes that did arrive come first and the failure with the next call.
  if (Failed(exchange_.body_result) && !(piecewise && gathered.size() > 0)) {
    return ZORArchReturnHR(trace_, kWhere, "NODATA",
                           FailureForCaller(exchange_.body_result, piecewise));
  }
  *length = gathered.size();
  *body = gathered.Release();
  trace_.Info("\t%s OK (Transfert <%d> LenResponse <%zd> Body <0x%p>)", kWhere, flags, *length,
              static_cast<void*>(*body));
  return kOk;
}

// First what was read ahead; then, or if nothing was, straight from the socket.
http::BodyPiece ZORHttpDriverBase::NextPiece() {
  if (std::optional<http::BodyPiece> piece = transfer_->Pop()) return std::move(*piece);
  return http::ReadBodyPiece(*socket_, ZORBaseSock::kBufferSize, options_.perf);
}

void ZORHttpDriverBase::EndBody(HRESULT result) {
  exchange_.end_of_data = true;
  exchange_.body_result = result;
  if (Failed(result)) {
    transfer_->StopDownload();
    socket_->CloseConnection();
  } else if (!socket_->IsOpen()) {
    trace_.Info("\tVEKHttpKVDriver::GetBody (Connection Close)");
    CloseConnection();
  }
}

HRESULT ZORHttpDriverBase::DownloadEx(int flags, unsigned long* length, char** body,
                                      int* finished) {
  constexpr char kWhere[] = "VEKHttpDriverBase::DownloadEx";
  trace_.Info("\t%s", kWhere);
  if (!length || !body || !finished || *finished == 1)
    return ZORArchReturnHR(trace_, kWhere, "E_INVALIDARG", kInvalidArgument);

  const HRESULT result = GetBody(flags, length, body);
  // Only an announced length lets the last piece be known as such; else an empty one follows.
  const bool was_last_piece = (flags & http::kOnePiece) && exchange_.end_of_data &&
                              Succeeded(exchange_.body_result) &&
                              response_.framing == http::BodyFraming::kByLength;
  *finished = *length == 0 || was_last_piece;
  if (*finished) options_.perf.DownloadDone();
  trace_.Info("\t%s (Error 0x%x)", kWhere, result);
  return result;
}
