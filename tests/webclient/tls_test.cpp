#include <gmock/gmock.h>

#include "tests/support/machine.h"
#include "tests/support/process.h"
#include "tests/webclient/peer_program.h"
#include "tests/webclient/server.h"
#include "webclient/results.h"
#include "webclient/tls/session_cache.h"
#include "webclient/tls/tls_driver.h"

namespace test {
namespace {

using testing::FieldsAre;
using testing::HasSubstr;
using testing::Not;

class Tls : public testing::Test {
 protected:
  // Each case: a server that speaks only that version, and what a request to it returns.
  void ExpectHandshakes(std::initializer_list<std::pair<const char*, HRESULT>> cases) const {
    setenv("SSL_CIPHER_FOR_OPENSSL", "ALL:@SECLEVEL=0", 1);
    for (const auto& [version, code] : cases) {
      const int port = FreePort();
      const std::string address = "127.0.0.1:" + std::to_string(port);
      const PeerProgram server{
          {"openssl", "s_server", "-quiet", "-www", version, "-cipher", "ALL:@SECLEVEL=0", "-key",
           identity_.key, "-cert", identity_.certificate, "-accept", address},
          port};
      EXPECT_EQ(Client{}.Fetch("https://" + address).code, code) << version;
    }
  }

  Authority authority_;
  const Identity identity_ = authority_.Issue("DNS:localhost,IP:127.0.0.1");
};

TEST_F(Tls, CarriesRequestsOnOneConnectionAndNamesTheServer) {
  const Server server{
      [](const Request& request, Peer& peer) { peer.Send(Answer(200, request.body)); }, identity_};
  const std::string text = Noise(300'000);
  Client client;
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(client.Submit(server.Url("/", "LocalHost"), text).body == text);
  EXPECT_EQ(server.connections(), 1u);
  ASSERT_EQ(client.Fetch(server.Url()).code, kOk);
  EXPECT_EQ(server.requests().at(0).server_name, "localhost");
  EXPECT_EQ(server.requests().at(2).server_name, "");
}

TEST_F(Tls, SendsNothingToAServerThatCurlDistrustsToo) {
  const std::pair<Identity, const char*> cases[] = {
      {authority_.Issue("DNS:other.test"), "localhost"},
      {authority_.Issue("DNS:localhost"), "127.0.0.1"},
      {authority_.Issue("DNS:localhost", -1), "localhost"},
      {authority_.SelfSigned("DNS:localhost"), "localhost"},
  };
  constexpr int kCurlDistrusts = 60;
  for (const auto& [identity, host] : cases) {
    const Server server{Answer(200), identity};
    Client client;
    client.Set(VEKHTTP_OPTION_SECURITY, 0xF380);
    EXPECT_EQ(client.Submit(server.Url("/", host), "secret").code, http::kCannotConnect);
    EXPECT_EQ(server.connections(), 1u);
    EXPECT_EQ(RunCommand("curl -s --cacert $SSL_CERT_FILE " + server.Url("/", host)).exit_code,
              kCurlDistrusts);
    EXPECT_TRUE(server.requests().empty());
  }
}

TEST_F(Tls, RefusesAServerWithoutACertificate) {
  setenv("SSL_CIPHER_FOR_OPENSSL", "ALL:@SECLEVEL=0", 1);
  const std::string port = std::to_string(FreePort());
  const PeerProgram server{{"openssl", "s_server", "-quiet", "-www", "-nocert", "-tls1_2",
                            "-cipher", "AECDH:@SECLEVEL=0", "-accept", "127.0.0.1:" + port},
                           std::stoi(port)};
  EXPECT_EQ(Client{}.Fetch("https://127.0.0.1:" + port).code, http::kCannotConnect);
}

TEST_F(Tls, EnablingTls10ChangesNoOtherVersion) {
  setenv("SSL_Enable_TLSv1", "", 1);
  ExpectHandshakes(
      {{"-tls1", kOk}, {"-tls1_1", http::kCannotConnect}, {"-tls1_2", kOk}, {"-tls1_3", kOk}});
}

TEST_F(Tls, EnablingTls11ChangesNoOtherVersion) {
  setenv("SSL_Enable_TLSv1_1", "", 1);
  ExpectHandshakes({{"-tls1", http::kCannotConnect}, {"-tls1_1", kOk}});
}

TEST_F(Tls, ReportsABadCipherList) {
  setenv("SSL_CIPHER_FOR_OPENSSL", "nonsense", 1);
  const Server server{Answer(200), identity_};
  EXPECT_EQ(Client{}.Fetch(server.Url()).code, http::kTlsSetupFailed);
}

TEST_F(Tls, ResumesASessionOnlyWithItsOwnHost) {
  setenv("VEKHttpSSLCacheMode", "2", 1);
  const Server server{Answer(200), authority_.Issue("DNS:localhost")};
  ASSERT_EQ(Client{}.Fetch(server.Url("/", "localhost")).code, kOk);
  EXPECT_EQ(Client{}.Fetch(server.Url()).code, http::kCannotConnect);
  ASSERT_EQ(Client{}.Fetch(server.Url("/", "localhost")).code, kOk);
  EXPECT_TRUE(server.requests().at(1).is_resumed);
}

TEST_F(Tls, ResumesThroughTheCacheThatTheCallerGives) {
  setenv("VEKHttpSSLCacheMode", "1", 1);
  const Server server{Answer(200), identity_};
  VEKHttpSSLSessionCache cache;
  const auto fetch_through = [&](SSLSessionCache* given) {
    ASSERT_EQ(Client{ZORBuildSSLDriver(given, "agent", 1, 1)}.Fetch(server.Url()).code, kOk);
  };
  fetch_through(&cache);
  fetch_through(nullptr);
  fetch_through(&cache);
  ZORSSLDriverFreeSession(&cache);
  fetch_through(&cache);
  const std::vector<Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_FALSE(requests[1].is_resumed);
  EXPECT_TRUE(requests[2].is_resumed);
  EXPECT_FALSE(requests[3].is_resumed);
}

// OpenSSL counts the intermediate authorities: depth 2 admits two of them.
TEST_F(Tls, AcceptsALongChainUnlessADepthIsGiven) {
  const Server server{Answer(200), authority_.IssueThrough(4, "DNS:localhost")};
  EXPECT_EQ(Client{}.Fetch(server.Url("/", "localhost")).code, kOk);
}

TEST_F(Tls, RefusesAChainDeeperThanTheDepthGiven) {
  setenv("SSL_CERT_CHECK_DEPTH", "2", 1);
  const std::pair<int, HRESULT> cases[] = {{2, kOk}, {3, http::kCannotConnect}};
  for (const auto& [intermediates, code] : cases) {
    const Server server{Answer(200), authority_.IssueThrough(intermediates, "DNS:localhost")};
    EXPECT_EQ(Client{}.Fetch(server.Url("/", "localhost")).code, code) << intermediates;
  }
}

TEST_F(Tls, TellsACutBodyFromOneThatEndsWithTheConnection) {
  const Server server{[](const Request& request, Peer& peer) {
                        const char* length =
                            request.target == "/cut" ? "Content-Length: 9\r\n" : "";
                        peer.Send(std::string{"HTTP/1.1 200 OK\r\n"} + length + "\r\ntext");
                        peer.Close();
                      },
                      identity_};
  Client client;
  EXPECT_THAT(client.Fetch(server.Url()), FieldsAre(kOk, "text"));
  EXPECT_THAT(client.Fetch(server.Url("/cut")), FieldsAre(http::kCutShort, ""));
}

TEST_F(Tls, AnInterruptedUploadFailsWhateverTheServerSays) {
  const auto accept_and_hang_up = [](const Request&, Peer& peer) {
    peer.Send(Answer(200));
    peer.Close();
  };
  for (const auto& identity : {std::optional{identity_}, std::optional<Identity>{}}) {
    const Server server{accept_and_hang_up, identity};
    EXPECT_LT(Client{}.Submit(server.Url("/early"), Noise(30'000'000)).code, 0);
  }
}

TEST_F(Tls, ARedirectToAnotherSchemeIsLeftToTheCaller) {
  const Server plain{Answer(200, "plain")};
  const Server secure{Redirect(plain.Url()), identity_};
  const Server entry{Redirect(secure.Url())};
  Client client;
  EXPECT_EQ(client.Fetch(entry.Url()).code, -302);
  EXPECT_EQ(secure.connections(), 0u);
  EXPECT_EQ(client.Get(client.GetLastRedirectUrl(), 0, nullptr), -302);
  EXPECT_EQ(client.GetLastRedirectUrl(), plain.Url());
  EXPECT_EQ(plain.connections(), 0u);
}

TEST_F(Tls, GoesThroughARealProxy) {
  ASSERT_TRUE(ResolvesToLoopback("localhost"));
  const Server plain{Answer(200, "plain")};
  const Server secure{Answer(200, "secure"), identity_};
  const Server forbidden{Answer(200), identity_};
  const TempDir folder;
  const int port = FreePort();
  WriteFile(folder / "conf", "Listen 127.0.0.1\nLogFile \"" + folder / "log" + "\"\nPort " +
                                 std::to_string(port) + "\nConnectPort " +
                                 std::to_string(secure.port()) + '\n');
  const PeerProgram proxy{{"tinyproxy", "-d", "-c", folder / "conf"}, port};
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
  setenv("VEKHttpsProxy", "localhost", 1);
  setenv("VEKHttpsProxyPort", std::to_string(port).c_str(), 1);

  Client client;
  EXPECT_EQ(client.Fetch(plain.Url()).body, "plain");
  EXPECT_THAT(plain.requests().at(0).head, HasSubstr("tinyproxy"));
  EXPECT_EQ(client.Fetch(secure.Url("/path"), http::kKeepAlive).body, "secure");
  EXPECT_EQ(secure.requests().at(0).target, "/path");
  EXPECT_THAT(secure.requests().at(0).head, Not(HasSubstr("Proxy")));
  EXPECT_EQ(client.Fetch(forbidden.Url()).code, http::kCannotConnect);
  EXPECT_EQ(forbidden.connections(), 0u);
}

TEST(Proxy, GetsTheWholeUrlWithoutItsCredentials) {
  const Server proxy{Answer(200)};
  setenv("http_proxy", proxy.Url().c_str(), 1);
  ASSERT_EQ(Client{}.Fetch("http://u:p@far.test:80?q", http::kKeepAlive).code, kOk);
  EXPECT_THAT(proxy.requests().at(0).head,
              testing::StartsWith("GET http://far.test/?q HTTP/1.1\r\nHost: far.test\r\n"
                                  "User-Agent: agent\r\nProxy-Connection: Keep-Alive\r\n"));
}

}  // namespace
}  // namespace test
