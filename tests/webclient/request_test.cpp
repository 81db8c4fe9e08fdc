#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "system/app/arguments.h"
#include "tests/webclient/server.h"
#include "webclient/base/process.h"
#include "webclient/driver/options.h"
#include "webclient/driver/socket_driver.h"
#include "webclient/results.h"

namespace test {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

void Echo(const Request& request, Peer& peer) { peer.Send(Answer(200, request.body)); }

TEST(Request, PostsTextAndReturnsTheAnswer) {
  const Server server{Answer(200, "{}", "Connection: close\r\n")};
  VEKHttpClient client{nullptr, 1, 1};
  char* body = nullptr;
  int length = 0, keep_alive = 1;
  ASSERT_EQ(client.Post(server.Url("/a b?c=d e").c_str(), 1, "hello", 5, kFormatText, &keep_alive,
                        &body, &length),
            kOk);
  EXPECT_STREQ(std::unique_ptr<char[]>{body}.get(), "{}");
  EXPECT_EQ(length, 2);
  EXPECT_EQ(keep_alive, 0);
  EXPECT_EQ(server.requests().at(0).head,
            "POST /a%20b?c=d%20e HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nUser-Agent: Brimla HTTP CLIENT v3.0-KV_U-webclient_tests\r\n"
                "Connection: Keep-Alive\r\nAccept: */*\r\nContent-Type: text/plain\r\n"
                "Content-Length: 5\r\n\r\n");
  EXPECT_EQ(server.requests().at(0).body, "hello");
}

TEST(Request, VerbsShareOneConnection) {
  const Server server{[](const Request& request, Peer& peer) {
    peer.Send(request.head.starts_with("HEAD")
                  ? "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\n"
                  : Answer(200, "answer"));
  }};
  const std::string text = server.Url();
  const char* const url = text.c_str();
  Client client;
  char* body = nullptr;
  struct stat64 record;
  const std::pair<std::function<HRESULT()>, std::vector<std::string>> cases[] = {
      {[&] { return client.Put(url, 1, "x", 1, kFormatBinary, nullptr, &body, nullptr); },
       {"PUT /", "Keep-Alive\r\nContent-Type: application/octetstream\r\nContent-Length: 1"}},
      {[&] { return client.Patch(url, 0, kFormatUntyped, nullptr); }, {"PATCH /", "Length: 0"}},
      {[&] { return client.Post(url, 0, kFormatNoBody, nullptr); }, {"POST /", "chunked"}},
      {[&] { return client.Delete(url, 1, &body, nullptr, nullptr); },
       {"DELETE /", "agent\r\nAcc"}},
      {[&] { return client.Link(url, 0, nullptr); }, {"LINK /"}},
      {[&] { return client.Options(url, 0); }, {"OPTIONS /"}},
      {[&] { return client.Head64(url, &record); }, {"HEAD /"}},
      {[&] { return client.GetSegment(url, 0, 0, 100, 50, nullptr); }, {"Range: bytes=100-149\r"}},
      {[&] { return client.GetSegment(url, 0, 2, 0, 500, nullptr); }, {"Range: bytes=-500\r"}},
  };
  for (const auto& [send, expected] : cases) {
    ASSERT_EQ(send(), kOk) << expected[0];
    EXPECT_EQ(body, nullptr);
    for (const std::string& part : expected)
      EXPECT_THAT(server.requests().back().head, HasSubstr(part));
  }
  EXPECT_EQ(client.TakeBody().body, "answer");
  EXPECT_EQ(record.st_size, 5'000'000'000);
  EXPECT_EQ(record.st_mode, 0100600u);
  EXPECT_EQ(server.connections(), 1u);
}

TEST(Request, RefusesWhatWouldCorruptTheHead) {
  const Server server{Echo};
  const std::string url = server.Url();
  Client client;
  const char* accept_types[] = {"a\r\nX: 1", nullptr};
  EXPECT_EQ(client.OpenRequest("GET / HTTP/1.1", url.c_str(), 0, nullptr), kInvalidArgument);
  EXPECT_EQ(client.OpenRequest("GET", url.c_str(), 0, accept_types), kInvalidArgument);
  EXPECT_EQ(client.Fetch("http://127.0.0.1\r\nX/").code, kInvalidArgument);
  EXPECT_EQ(client.Fetch("HTTP://127.0.0.1/").code, kInvalidArgument);
  EXPECT_EQ(client.Fetch("http").code, kInvalidArgument);
  EXPECT_EQ(client.Get(nullptr, 0, nullptr), kInvalidArgument);
  EXPECT_EQ(client.Post(url.c_str(), 0, "x", 1, kFormatNoBody, nullptr), kInvalidArgument);
  EXPECT_EQ(VEKHttpClient("a\r\nX: 1", 1, 1).Get(url.c_str(), 0, nullptr), kInvalidArgument);
  VEKHttpClient plain_only{new ZORHttpKVDriver{nullptr, 1, 1}};
  EXPECT_EQ(plain_only.Get(("https" + url.substr(4)).c_str(), 0, nullptr), kInvalidArgument);
  EXPECT_EQ(server.connections(), 0u);

  ASSERT_EQ(client.Fetch(server.Url("?a\r\nX: 1")).code, kOk);
  EXPECT_EQ(server.requests().at(0).target, "/?a%0D%0AX:%201");
}

TEST(Request, SendsNothingWhileOffline) {
  const Server server{Echo};
  Client client;
  ASSERT_EQ(client.Fetch(server.Url()).code, kOk);
  ZORSysSetAppArgument("offline");
  EXPECT_EQ(client.Fetch(server.Url()).code, kInvalidArgument);
  ZORSysRemoveAppArgument("offline");
  ASSERT_EQ(client.Fetch(server.Url()).code, kOk);
  VEKHttpSetExitMode();
  EXPECT_EQ(client.Fetch(server.Url()).code, kInvalidArgument);
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(Request, ResolvesOnlyTheAddressFamilyThatTheEnvironmentNames) {
  setenv("VEKHttpProtocol", std::to_string(AF_INET6).c_str(), 1);
  const Server server{Echo};
  EXPECT_EQ(Client{}.Fetch(server.Url()).code, http::kDisconnected);
  EXPECT_EQ(server.connections(), 0u);
}

TEST(Request, GivesTheNegatedStatusAndKeepsItsBodyOnlyWhenAsked) {
  const Server server{Answer(404, "missing")};
  Client client;
  EXPECT_THAT(client.Fetch(server.Url()), testing::FieldsAre(-404, ""));
  ASSERT_EQ(client.Set(VEKHTTP_KEEP_ERROR_BODY, 1), kOk);
  EXPECT_THAT(client.Fetch(server.Url()), testing::FieldsAre(-404, "missing"));
  EXPECT_EQ(client.Fetch("http://127.0.0.1:" + std::to_string(FreePort())).code,
            http::kDisconnected);
}

TEST(Request, NeverAnswersAChallenge) {
  const Server server{Answer(401, "no", "WWW-Authenticate: Basic realm=x\r\n")};
  Client client;
  EXPECT_EQ(client.Fetch(server.Url()).code, http::kRefused);
  EXPECT_EQ(client.Fetch(server.Url(), http::kNoServerAuthentication).code, -401);
  EXPECT_EQ(server.requests().size(), 1u + 11u);
}

TEST(Request, ReconnectsWhenTheConnectionIsNotClean) {
  const std::string answers[] = {
      Answer(200, "x", "Connection: Close\r\n"),
      "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx",
      Answer(200, "") + Answer(200, "forged"),
      "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhalf",
  };
  for (const std::string& answer : answers) {
    const Server server{[&](const Request& request, Peer& peer) {
      peer.Send(request.target == "/first" ? answer : Answer(200, "second"));
    }};
    Client client;
    ASSERT_EQ(client.Get(server.Url("/first").c_str(), 0, nullptr), kOk);
    EXPECT_EQ(client.Fetch(server.Url()).body, "second") << answer;
    EXPECT_EQ(server.connections(), 2u) << answer;
  }
}

TEST(Redirect, KeepsVerbBodyAndTheLocationsOwnEscapes) {
  const Server server{[](const Request& request, Peer& peer) {
    if (request.target != "/a/b") return Echo(request, peer);
    peer.Send(Answer(303, "x", "Content-Location: /wrong\r\nlocation:next%20one two\r\n"));
  }};
  Client client;
  EXPECT_THAT(client.Submit(server.Url("/a/b"), "data"), testing::FieldsAre(kOk, "data"));
  EXPECT_THAT(server.requests().at(1).head, StartsWith("POST /a/next%20one%20two HTTP"));
  EXPECT_EQ(server.connections(), 1u);

  EXPECT_EQ(client.Fetch(server.Url("/a/b"), http::kNoAutoResend).code, kOk);
  EXPECT_EQ(client.GetLastRedirectUrl(), server.Url("/a/next%20one two"));
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(Redirect, GivesUpAfterElevenSends) {
  const Server server{Redirect("/again")};
  EXPECT_EQ(Client{}.Fetch(server.Url()).code, -302);
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST(Redirect, TakesNoSecretToAnotherServer) {
  const Server other{Echo};
  const Server first{[&](const Request& request, Peer& peer) {
    peer.Send(request.target == "/"
                  ? Redirect("/same")
                  : Redirect(other.Url("/x\rX-Injected: 1\nX-Injected: 2", "localhost"),
                             "Set-Cookie: a=secret\r\nSet-Cookie: b=secret; Domain=localhost\r\n"));
  }};
  Client client;
  client.AddRequestHeaders("cookie: c=secret\r\nX-Kept: 1\r\n", http::kJoinWithComma);
  ASSERT_EQ(client.Fetch(first.Url("/", "U:p@127.0.0.1")).code, kOk);
  for (const Request& request : first.requests()) {
    EXPECT_THAT(request.head, HasSubstr("\r\nAuthorization: Basic VTpw\r\n"));
    EXPECT_THAT(request.head, HasSubstr("c=secret"));
  }
  const Request arrived = other.requests().at(0);
  EXPECT_EQ(arrived.target, "/x%0DX-Injected:%201");
  EXPECT_THAT(arrived.head, testing::AllOf(HasSubstr("X-Kept"), Not(HasSubstr("secret")),
                                           Not(HasSubstr("Authorization"))));

  client.AddRequestHeaders("Authorization: secret\r\n", http::kJoinWithComma);
  ASSERT_LT(client.Fetch("http://127.0.0.1:" + std::to_string(FreePort())).code, 0);
  ASSERT_EQ(client.Fetch(other.Url("/", "localhost")).code, kOk);
  EXPECT_THAT(other.requests().at(1).head, Not(HasSubstr("secret")));
}

TEST(Steps, UploadInChunksAndQueryTheHead) {
  const Server server{[](const Request& request, Peer& peer) {
    peer.Send("HTTP/1.1 100 Continue\r\n\r\n" +
              Answer(201, request.body,
                     "X-Note: content-length: 1\r\nSET-COOKIE: a=1\r\nSet-Cookie:b=2\r\n"));
  }};
  const std::string data = Noise(200'000);
  Client client;
  ASSERT_EQ(client.OpenRequest("POST", server.Url().c_str(), 0, nullptr), kOk);
  ASSERT_EQ(client.SendRequest(nullptr, 0), kOk);
  EXPECT_EQ(client.AddRequestHeaders("Late: 1\r\n", http::kJoinWithComma), kInvalidArgument);
  ASSERT_EQ(client.SendRawData(data.data(), data.size()), kOk);
  ASSERT_EQ(client.SendRawData(nullptr, 0), kOk);
  ASSERT_EQ(client.CloseRequest(), kOk);
  EXPECT_TRUE(client.TakeBody().body == data);

  const int length = 200'000;
  EXPECT_EQ(client.Header(http::kQueryContentLength | http::kQueryAsNumber).body,
            std::string(reinterpret_cast<const char*>(&length), sizeof length));
  EXPECT_EQ(client.Header(http::kQueryStatusCode).body, "201");
  EXPECT_EQ(client.Header(http::kQueryStatusText).body, "Created");
  EXPECT_EQ(client.Header(http::kQueryByName, "X-NOTE: ").body, "content-length: 1");
  EXPECT_THAT(client.Header(http::kQueryRawHeaders).body,
              StartsWith("HTTP/1.1 201 Text\r\nx-note"));
  EXPECT_EQ(client.Header(99).code, http::kInvalidResponse);
  unsigned long index = 0;
  EXPECT_EQ(client.Header(http::kQuerySetCookie, nullptr, &index).body, "a=1");
  EXPECT_EQ(client.Header(http::kQuerySetCookie, nullptr, &index).body, "b=2");
  EXPECT_EQ(client.Header(http::kQuerySetCookie, nullptr, &index).code, http::kHeaderNotFound);

  // A second last chunk would be taken for the start of this request.
  ASSERT_EQ(client.Fetch(server.Url("/next")).code, kOk);
  EXPECT_THAT(server.requests().at(1).head, StartsWith("GET /next"));
  EXPECT_THAT(server.requests().at(1).head, HasSubstr("\r\nCookie: a=1; b=2\r\n"));
}

struct Letters : VEKSysHttpStreamer {
  HRESULT GetLength(std::uint64_t&, int& chunked) override { return chunked = 1, kOk; }
  HRESULT Restart() override { return next = 'a', kOk; }
  HRESULT SendNext(std::uint64_t&, int& state) override {
    const HRESULT sent = Send(&next, 1);
    if (++next <= 'c') return sent;
    state = last_state;
    return last_result;
  }

  char next = 'a';
  State last_state = kDone;
  HRESULT last_result = kOk;
};

TEST(Streamer, IsRewoundForARedirectAndNeverCompletedAfterAFailure) {
  const Server server{[](const Request& request, Peer& peer) {
    peer.Send(request.target == "/" ? Redirect("/moved") : Answer(200));
  }};
  const struct {
    VEKSysHttpStreamer::State state;
    HRESULT given, expected;
  } cases[] = {{Letters::kAbort, kOk, kFail},
               {Letters::kDone, kAccessDenied, kAccessDenied},
               {Letters::kDone, kOk, kOk}};
  Client client;
  for (const auto& [state, given, expected] : cases) {
    Letters letters;
    letters.last_state = state;
    letters.last_result = given;
    EXPECT_EQ(client.Post(server.Url().c_str(), 0, kFormatText, &letters, nullptr), expected);
  }
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].body, "abc");
}

TEST(Options, AreCheckedAndReadBack) {
  ZORSysTO(1000, 0, 0);
  Client client;
  ZORSysTO(0, 0, 0);
  const auto get = [&](unsigned option) {
    unsigned value = 0;
    unsigned long length = sizeof value;
    return Failed(client.GetOptions(option, &value, &length)) ? -1L : value;
  };
  const std::uint64_t wide = 7;
  EXPECT_EQ(client.SetOptions(VEKHTTP_OPTION_CONNECT_TIMEOUT, &wide, 8), kInvalidArgument);
  EXPECT_EQ(client.Set(12345, 1), kInvalidArgument);
  EXPECT_EQ(client.SetOptions(VEKHTTP_OPTION_SET_CALLBACK, nullptr, 8), kOk);
  EXPECT_EQ(client.Set(VEKHTTP_OPTION_SECURITY, 0xF380), kOk);
  EXPECT_EQ(get(VEKHTTP_OPTION_SECURITY), -1);
  EXPECT_EQ(get(VEKHTTP_OPTION_CONNECT_TIMEOUT), 1000);

  client.Set(VEKHTTP_OPTION_SEND_TIMEOUT, 30000);
  client.Connection("https://host/");
  EXPECT_EQ(client.GetType(), http::kTlsDriver);
  EXPECT_EQ(get(VEKHTTP_OPTION_SEND_TIMEOUT), 30000);
  client.Connection("http://host/");
  EXPECT_EQ(get(VEKHTTP_OPTION_SEND_TIMEOUT), 36'000'000);
}

TEST(Options, TheEnvironmentsConnectTimeoutOverridesTheProcessDefault) {
  setenv("VEKHttpGlobalConnectTimeout", "2500", 1);
  ZORSysTO(1000, 0, 0);
  Client client;
  ZORSysTO(0, 0, 0);
  unsigned value = 0;
  unsigned long length = sizeof value;
  ASSERT_EQ(client.GetOptions(VEKHTTP_OPTION_CONNECT_TIMEOUT, &value, &length), kOk);
  EXPECT_EQ(value, 2500u);
}

TEST(Options, ReceiveTimeoutEndsASilentServer) {
  const Server server{[](const Request&, Peer&) {}};
  Client client;
  client.Set(VEKHTTP_OPTION_RECEIVE_TIMEOUT, 20);
  EXPECT_EQ(client.Fetch(server.Url()).code, http::kCutShort);
}

}  // namespace
}  // namespace test
