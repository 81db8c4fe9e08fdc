#include <gmock/gmock.h>

#include "tests/webclient/peer_program.h"
#include "tests/webclient/receiver.h"
#include "tests/webclient/server.h"
#include "webclient/results.h"
#include "webclient/websocket/frames.h"

namespace test {
namespace {

using namespace std::string_literals;
using testing::FieldsAre;

// Pings before each echo and waits for the answer, then echoes in frames of 150000 bytes at most.
// "bye" makes it close.
constexpr char kEchoServer[] = R"(
import asyncio, logging, sys, websockets
logging.disable()
async def echo(peer):
    async for message in peer:
        if message == "bye":
            break
        await asyncio.wait_for(await peer.ping(b"are you there"), 5)
        parts = [message[at:at + 150000] for at in range(0, len(message), 150000)]
        await peer.send(parts if len(parts) > 1 else message)
async def main():
    async with websockets.serve(echo, "127.0.0.1", int(sys.argv[1])):
        await asyncio.Future()
asyncio.run(main())
)";

struct WebSocket : Client {
  using Client::Client;

  HRESULT Open(int port) {
    return OpenRequest("WS", ("ws://127.0.0.1:" + std::to_string(port)).c_str(), 0, nullptr);
  }
  HRESULT Send(const char* type, const std::string& message) {
    AddRequestHeaders(type, http::kJoinWithComma);
    return message.empty() ? SendRawData(nullptr, 0) : SendRequest(message.data(), message.size());
  }
  Result Receive() {
    char* bytes = nullptr;
    unsigned long length = 0;
    const HRESULT code = DownloadEx(0, &length, &bytes, nullptr);
    const std::unique_ptr<char[]> owner{bytes};
    return {code, {bytes, bytes + length}};
  }
};

class WebSocketEcho : public testing::Test {
 protected:
  const int port_ = FreePort();
  const PeerProgram server_{{"/usr/bin/python3", "-c", kEchoServer, std::to_string(port_)}, port_};
};

TEST_F(WebSocketEcho, ReturnsMessagesOfEveryLengthClass) {
  WebSocket socket;
  ASSERT_EQ(socket.Open(port_), kOk);
  EXPECT_EQ(socket.Send("WS_TEXTS", "no type yet"), kInvalidArgument);
  for (const std::size_t size : {0, 2, 125, 126, 65535, 65536, 200'000, 1}) {
    const std::string message = Noise(size);
    ASSERT_EQ(socket.Send("WS_BINARY", message), kOk);
    EXPECT_TRUE(socket.Receive().body == message) << size;
  }

  ASSERT_EQ(socket.SendRequest(nullptr, 0), kOk);
  ASSERT_EQ(socket.SendRawData("ab", 2), kOk);
  ASSERT_EQ(socket.SendRawData("cd", 2), kOk);
  ASSERT_EQ(socket.SendRawData(nullptr, 0), kOk);
  EXPECT_THAT(socket.Receive(), FieldsAre(kOk, "abcd"));

  ASSERT_EQ(socket.CloseRequest(), kOk);
  EXPECT_EQ(socket.Receive().code, http::kDisconnected);
  EXPECT_EQ(socket.Send("WS_TEXT", "late"), kInvalidArgument);
}

TEST_F(WebSocketEcho, ReaderThreadDeliversUntilTheServerCloses) {
  Receiver receiver;
  WebSocket socket{2};
  socket.SetAsyncObject(&receiver);
  ASSERT_EQ(socket.Open(port_), kOk);
  for (const char* message : {"one", "", "two", "bye"})
    ASSERT_EQ(socket.Send("WS_TEXT", message), kOk);
  EXPECT_EQ(receiver.Next().body, "one");
  const Receiver::Response rest = receiver.Next();
  EXPECT_EQ(rest.body, "two");
  EXPECT_EQ(rest.last.status, kOk);
}

TEST_F(WebSocketEcho, ReaderThreadQueuesAndIsStoppedWithTheClient) {
  WebSocket socket{2};
  ASSERT_EQ(socket.Open(port_), kOk);
  ASSERT_EQ(socket.Send("WS_TEXT", "queued"), kOk);
  EXPECT_EQ(socket.Receive().body, "queued");
}

TEST(WebSocket, ReadsWhatArrivesWithTheUpgrade) {
  const struct {
    std::string frames;
    HRESULT code;
    std::string message;
  } cases[] = {
      {"\x01\x02x\0\x8A\x01p\x80\x01y"s, kOk, "x\0y"s},
      {"\x82\x7F\0\0\0\0\0\0\0\1x"s, kOk, "x"},
      {"\x82\x7F\x80\0\0\0\0\0\0\1x"s, kFail, ""},
      {"\x82\x7F\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFFx"s, kOutOfMemory, ""},
      {"\x82\x81maskx", kFail, ""},
      {"\x82\x05xy", http::kCutShort, ""},
      {"\x01\x01x", http::kDisconnected, ""},
  };
  for (const auto& each : cases) {
    const Server server{[&](const Request& request, Peer& peer) {
      const std::string key = request.head.substr(request.head.find("Key: ") + 5, 24);
      peer.Send("HTTP/1.1 101 Up\r\nSec-WebSocket-Accept: " + http::HandshakeAnswer(key) +
                "\r\n\r\n" + each.frames);
      peer.Close();
    }};
    WebSocket socket;
    ASSERT_EQ(socket.Open(server.port()), kOk);
    EXPECT_THAT(socket.Receive(), FieldsAre(each.code, each.message));
  }
}

TEST(WebSocket, OpensOnlyOnAGenuineUpgrade) {
  const std::pair<std::string, HRESULT> cases[] = {
      {Answer(200), kFail},
      {Answer(404), http::kRefused},
      {"HTTP/1.1 101 Up\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n", kFail},
  };
  for (const auto& [answer, code] : cases) {
    const Server server{answer};
    WebSocket socket;
    EXPECT_EQ(socket.Open(server.port()), code);
    EXPECT_EQ(socket.Send("WS_TEXT", "x"), kInvalidArgument);
  }
}

}  // namespace
}  // namespace test
