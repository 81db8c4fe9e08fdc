#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/webclient/receiver.h"
#include "tests/webclient/server.h"
#include "webclient/base/body_buffer.h"
#include "webclient/results.h"

namespace test {
namespace {

const std::string kOkLine = "HTTP/1.1 200 OK\r\n";
const std::string kChunkedHead = kOkLine + "Transfer-Encoding: chunked\r\n\r\n";

Server::Handler SendAndClose(std::string answer) {
  return [answer = std::move(answer)](const Request&, Peer& peer) {
    peer.Send(answer);
    peer.Close();
  };
}

// The four ways in which a body reaches its consumer.
std::vector<Result> FetchInEveryWay(const std::string& url) {
  Receiver receiver;
  Client client;
  const auto begin = [&] { return client.Get(url.c_str(), 0, nullptr); };
  std::vector<Result> results{client.Fetch(url)};
  HRESULT code = begin();
  results.push_back(Failed(code) ? Result{code, ""} : client.TakeBody());
  code = begin();
  results.push_back(Failed(code) ? Result{code, ""} : client.TakePieces());
  client.SetAsyncObject(&receiver);
  begin();
  const Receiver::Response response = receiver.Next();
  results.push_back({response.last.status, response.body});
  client.SetAsyncObject(nullptr);
  return results;
}

std::string InChunks(std::string_view body) {
  std::ostringstream text;
  for (std::size_t size = 1; !body.empty(); size = size * 7 % 100'003) {
    const std::string_view chunk = body.substr(0, size);
    text << std::hex << chunk.size() << ";note=1\r\n" << chunk << "\r\n";
    body.remove_prefix(chunk.size());
  }
  return text.str() + "0\r\n\r\n";
}

TEST(Body, ArrivesIntactInEveryFraming) {
  for (const std::size_t size : {0, 1, 32768, 65537, 5'000'000}) {
    const std::string body = Noise(size);
    const std::string answers[] = {
        Answer(200, body),
        kChunkedHead + InChunks(body),
        kOkLine + "Content-Length: 1\r\nTransfer-Encoding: Chunked\r\n\r\n" + InChunks(body),
        "HTTP/1.1 200 OK\n\n" + body,
    };
    for (const std::string& answer : answers) {
      const bool ends_by_close = &answer == &answers[3];
      const Server server = ends_by_close ? Server{SendAndClose(answer)} : Server{answer};
      for (const Result& result : FetchInEveryWay(server.Url())) {
        EXPECT_EQ(result.code, kOk) << answer.substr(0, 60);
        EXPECT_TRUE(result.body == body) << size << ' ' << answer.substr(0, 60);
      }
    }
  }
}

TEST(Body, OfAHostileOrCutResponseIsAFailure) {
  const std::pair<std::string, HRESULT> cases[] = {
      {"", http::kCutShort},
      {kOkLine + "Server: x", http::kCutShort},
      {kOkLine + "X: " + std::string(1'100'000, 'x'), http::kReceiveFailed},
      {"ICY 200 OK\r\n\r\n", http::kMalformed},
      {"HTTP/1.1200\r\n\r\n", http::kMalformed},
      {"HTTP/1.1 2000 OK\r\n\r\n", http::kMalformed},
      {"HTTP/1.1 302 Found\r\n\r\n", http::kInvalidResponse},
      {kOkLine + "Content-Length: -1\r\n\r\nx", http::kMalformed},
      {kOkLine + "Content-Length: 18446744073709551616\r\n\r\nx", http::kMalformed},
      {kOkLine + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nx", http::kMalformed},
      {kOkLine + "Content-Length: 18446744073709551615\r\n\r\nx", http::kCutShort},
      {kOkLine + "Content-Length: 4294967297\r\n\r\nx", http::kCutShort},
      {kOkLine + "Content-Length: 100001\r\n\r\n" + Noise(100'000), http::kCutShort},
      {kChunkedHead + "5\r\nab", http::kCutShort},
      {kChunkedHead + "2\r\nab\r\n", http::kCutShort},
      {kChunkedHead + "2\r\nab\r\n0", http::kCutShort},
      {kChunkedHead + "2\r\nab\n0\r\n\r\n", http::kCutShort},
      {kChunkedHead + "100000001\r\nx\r\n0\r\n\r\n", http::kCutShort},
      {kChunkedHead + "zz\r\n", http::kMalformed},
      {kChunkedHead + "-1\r\nx", http::kMalformed},
      {kChunkedHead + std::string(2000, '0'), http::kMalformed},
  };
  for (const auto& [answer, code] : cases) {
    const Server server{SendAndClose(answer)};
    for (const Result& result : FetchInEveryWay(server.Url()))
      EXPECT_EQ(result.code, code) << answer.substr(0, 80);
  }
}

TEST(Body, LongerThanAnnouncedIsAFailure) {
  const Server server{kOkLine + "Content-Length: 10\r\n\r\n123456789012"};
  const std::vector<Result> results = FetchInEveryWay(server.Url());
  EXPECT_EQ(results[0].code, http::kCutShort);
  EXPECT_EQ(results[2].code, http::kMoreThanAnnounced);
}

TEST(Body, OfABodilessAnswerIsNotWaitedFor) {
  for (const std::string head : {"204 None\r\n", "304 Same\r\nContent-Length: 7\r\n"}) {
    const Server server{"HTTP/1.1 " + head + "\r\n"};
    for (const Result& result : FetchInEveryWay(server.Url())) EXPECT_EQ(result.body, "");
    EXPECT_EQ(server.connections(), 1u);
  }
}

// The system would grant this much, and kill a process when an endless body had filled it.
TEST(Body, NeverGrowsToHalfOfTheMachinesMemory) {
  const std::size_t half = sysconf(_SC_PHYS_PAGES) / 2 * sysconf(_SC_PAGESIZE);
  EXPECT_EQ(http::BodyBuffer{}.Prepare(half).size(), 0u);
}

TEST(Body, EndlessInterimAnswersAreAFailure) {
  const Server server{[](const Request&, Peer& peer) {
    while (peer.Send("HTTP/1.1 100 Continue\r\nX: " + std::string(5000, 'x') + "\r\n\r\n"))
      continue;
  }};
  EXPECT_EQ(Client{}.Fetch(server.Url()).code, http::kReceiveFailed);
}

}  // namespace
}  // namespace test
