#include "webclient/sockets/base_socket.h"

#include <algorithm>
#include <optional>

#include "webclient/base/text.h"
#include "webclient/results.h"

using http::BodyFraming;

namespace {

constexpr std::size_t kLongestChunkLine = 1024;

// The length of the head in `text`, given that no blank line ends within the first `searched`
// bytes.
std::optional<std::size_t> FindEndOfHead(std::string_view text, std::size_t searched) {
  for (std::size_t at = searched; (at = text.find('\n', at)) != std::string_view::npos;) {
    const std::string_view head = text.substr(0, ++at);
    if (head.ends_with("\n\n") || head.ends_with("\n\r\n")) return at;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ParseChunkSize(std::string_view line) {
  std::string_view text = http::TakeLine(line);
  return http::ParseUnsigned(http::TrimBlanks(http::TakeUntil(text, ';')), 16);
}

}  // namespace

ZORBaseSock::ZORBaseSock(unsigned driver_id) : trace_{driver_id} {
  trace_.Info("VEKBaseSock::VEKBaseSock");
}

ZORBaseSock::~ZORBaseSock() { trace_.Info("VEKBaseSock::~VEKBaseSock"); }

void ZORBaseSock::Init() {
  unread_ = {};
  SetBodyType(BodyFraming::kByLength, 0);
}

ssize_t ZORBaseSock::FillBuffer() {
  if (unread_.empty()) {
    const ssize_t count = ReceiveNetwork(buffer_);
    if (count <= 0) return count;
    unread_ = {buffer_.data(), static_cast<std::size_t>(count)};
  }
  return std::ssize(unread_);
}

std::size_t ZORBaseSock::ReceiveFromBuff(std::span<char> into) {
  const std::size_t count = unread_.copy(into.data(), into.size());
  unread_.remove_prefix(count);
  return count;
}

ssize_t ZORBaseSock::ReceiveSome(std::span<char> into, bool may_bypass_buffer) {
  // A large read saves the copy; for a small one the buffer saves system calls.
  constexpr std::size_t kLargeRead = 4096;
  if (may_bypass_buffer && unread_.empty() && into.size() >= kLargeRead)
    return ReceiveNetwork(into);
  const ssize_t buffered = FillBuffer();
  return buffered <= 0 ? buffered : static_cast<ssize_t>(ReceiveFromBuff(into));
}

ssize_t ZORBaseSock::Receive(std::span<char> into) {
  std::size_t received = 0;
  while (received < into.size()) {
    const ssize_t count = ReceiveSome(into.subspan(received), true);
    if (count < 0) return count;
    if (count == 0) break;
    received += count;
  }
  return static_cast<ssize_t>(received);
}

HRESULT ZORBaseSock::ReceiveLine(std::string& line, std::size_t capacity) {
  line.clear();
  while (!line.ends_with('\n')) {
    const ssize_t buffered = FillBuffer();
    if (buffered <= 0) return buffered == 0 ? kOk : http::kReceiveFailed;
    const std::size_t count = std::min(unread_.find('\n'), unread_.size() - 1) + 1;
    if (line.size() + count > capacity) return http::kMalformed;
    line += unread_.substr(0, count);
    unread_.remove_prefix(count);
  }
  return kOk;
}

HRESULT ZORBaseSock::ReceiveHeader(std::string& head) {
  while (FillBuffer() > 0) {
    const std::size_t searched = head.size();
    head += unread_;
    const std::optional<std::size_t> end = FindEndOfHead(head, searched);
    head.resize(end.value_or(head.size()));
    unread_.remove_prefix(head.size() - searched);
    if (head.size() > kLongestHead) return http::kReceiveFailed;
    if (end) return kOk;
  }
  return http::kCutShort;
}

HRESULT ZORBaseSock::GetResponseHeader(std::string& head) {
  head.clear();
  const HRESULT result = ReceiveHeader(head);
  if (Succeeded(result)) return kOk;
  head.clear();
  return ZORArchReturnHR(trace_, "VEKBaseSock::GetResponseHeader", "ReceiveHeader", result);
}

void ZORBaseSock::SetBodyType(BodyFraming framing, std::uint64_t length) {
  framing_ = framing;
  remaining_ = framing == BodyFraming::kByLength ? length : 0;
  end_reached_ = framing == BodyFraming::kByLength && length == 0;
}

std::size_t ZORBaseSock::NextPieceSize(std::size_t limit) const {
  return framing_ == BodyFraming::kByLength ? std::min<std::uint64_t>(remaining_, limit) : limit;
}

bool ZORBaseSock::IsBodyBuffered() const {
  return end_reached_ || (framing_ == BodyFraming::kByLength && remaining_ <= unread_.size());
}

void ZORBaseSock::SkipBufferedBody() {
  if (end_reached_ || !IsBodyBuffered()) return;
  unread_.remove_prefix(remaining_);
  SetBodyType(BodyFraming::kByLength, 0);
}

HRESULT ZORBaseSock::GetBody(std::span<char> into, std::size_t& received) {
  received = 0;
  if (end_reached_) return kOk;
  const auto report = [&](const char* what, HRESULT result) {
    return Failed(result) ? ZORArchReturnHR(trace_, "VEKBaseSock::GetBody", what, result) : kOk;
  };
  if (framing_ == BodyFraming::kByLength) return report("Receive", ReadByLength(into, received));
  if (framing_ == BodyFraming::kChunked)
    return report("AnalyseChunks", AnalyseChunks(into, received));
  return report("KeepReading", KeepReading(into, received));
}

// Reads on until `into` is full or nothing remains of the body or the chunk.
HRESULT ZORBaseSock::ReceiveCounted(std::span<char> into, std::size_t& received) {
  while (received < into.size() && remaining_ > 0) {
    const std::size_t wanted = std::min<std::uint64_t>(into.size() - received, remaining_);
    // The last bytes go through the buffer, which brings along whatever follows them.
    const ssize_t count = ReceiveSome(into.subspan(received, wanted), wanted < remaining_);
    if (count <= 0) return count == 0 ? http::kCutShort : http::kReceiveFailed;
    received += count;
    remaining_ -= count;
  }
  return kOk;
}

HRESULT ZORBaseSock::ReadByLength(std::span<char> into, std::size_t& received) {
  const HRESULT result = ReceiveCounted(into, received);
  if (Failed(result) || remaining_ > 0) return result;
  if (HasBufferedBytes()) {
    received = 0;  // With the last piece the body would look complete.
    return http::kMoreThanAnnounced;
  }
  end_reached_ = true;
  return kOk;
}

HRESULT ZORBaseSock::KeepReading(std::span<char> into, std::size_t& received) {
  while (received < into.size() && !end_reached_) {
    const ssize_t count = ReceiveSome(into.subspan(received), true);
    if (count < 0) return http::kReceiveFailed;
    received += count;
    end_reached_ = count == 0;
  }
  return kOk;
}

HRESULT ZORBaseSock::AnalyseChunks(std::span<char> into, std::size_t& received) {
  while (received < into.size() && !end_reached_) {
    if (remaining_ == 0) {
      if (const HRESULT result = ReadChunkSize(); Failed(result)) return result;
    }
    const bool is_last_chunk = remaining_ == 0;
    if (const HRESULT result = ReceiveCounted(into, received); Failed(result))
      return ReturnHRDumpData("Receive chunk", result, {into.data(), received});
    if (remaining_ > 0) break;
    if (const HRESULT result = ReadChunkEnd(); Failed(result)) return result;
    end_reached_ = is_last_chunk;
  }
  return kOk;
}

HRESULT ZORBaseSock::ReadChunkSize() {
  std::string line;
  if (const HRESULT result = ReceiveLine(line, kLongestChunkLine); Failed(result))
    return ReturnHRDumpData("ReceiveLine", result, line);
  if (!line.ends_with('\n')) return ReturnHRDumpData("ReceiveLine", http::kCutShort, line);
  const std::optional<std::uint64_t> size = ParseChunkSize(line);
  if (!size) return ReturnHRDumpData("ReceiveLine for chunk", http::kMalformed, line);
  remaining_ = *size;
  return kOk;
}

HRESULT ZORBaseSock::ReadChunkEnd() {
  std::string end(http::kLineEnd.size(), '\0');
  end.resize(std::max<ssize_t>(Receive(end), 0));
  return end == http::kLineEnd ? kOk : ReturnHRDumpData("Receive CRLF", http::kCutShort, end);
}

HRESULT ZORBaseSock::ReturnHRDumpData(const char* what, HRESULT code, std::string_view data) const {
  ZORArchReturnHR(trace_, "VEKBaseSock::AnalyseChunks", what, code);
  if (trace_ && dumps_bodies_) Trace(data);
  return code;
}

void ZORBaseSock::Trace(std::string_view data) const {
  constexpr std::size_t kLongestWholeDump = 100;
  constexpr std::size_t kTailLength = 50;
  trace_.Info("\tVEKBaseSock::Trace (RECEIVE : %zd octets)", data.size());
  if (data.size() > kLongestWholeDump) {
    trace_.Info("\tVEKBaseSock::Trace ....");
    data = data.substr(data.size() - kTailLength);
  }
  for (const unsigned char byte : data) trace_.Info(byte < ' ' ? "[%02x]" : "%c", byte);
}
