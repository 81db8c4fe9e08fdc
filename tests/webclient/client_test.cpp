#include <dlfcn.h>
#include <gmock/gmock.h>

#include "tests/support/process.h"
#include "tests/webclient/server.h"
#include "webclient/driver/socket_driver.h"
#include "webclient/results.h"

namespace test {
namespace {

TEST(Client, TakesTheDriverThatTheSchemeNeeds) {
  const struct {
    const char* url;
    char type;
  } cases[] = {{"https://a.test/", http::kTlsDriver},
               {"HTTP://a.test/", http::kTlsDriver},
               {"http://a.test/", http::kPlainDriver},
               {"ws://a.test/", http::kWebSocketDriver},
               {"Https://a.test/", http::kWebSocketDriver}};
  Client client;
  for (const auto& [url, type] : cases) {
    EXPECT_EQ(client.Connection(url), kOk);
    EXPECT_EQ(client.GetType(), type) << url;
  }
  Client fixed{new ZORHttpKVDriver{"agent", 1, 1}};
  EXPECT_EQ(fixed.Connection("https://a.test/"), kOk);
  EXPECT_EQ(fixed.GetType(), http::kPlainDriver);
}

TEST(Client, BuildsANamedDriverThroughTheOutsideLoader) {
  const std::string library = BuildDir() + "/test-bin/libRW4GROUP.so";
  ASSERT_NE(dlopen(library.c_str(), RTLD_NOW), nullptr) << dlerror();
  const Server server{[](const Request& request, Peer& peer) {
    peer.Send(Answer(200, request.head.substr(request.head.find("User-Agent:"))));
  }};
  const auto agent_of = [&](const char* driver_name) {
    VEKHttpClient client{driver_name, "agent", 1, 1};
    char* body = nullptr;
    int length = 0;
    EXPECT_EQ(client.Get(server.Url().c_str(), 0, &body, &length, nullptr), kOk);
    const std::string text{body, static_cast<std::size_t>(length)};
    delete[] body;
    return text.substr(0, text.find('\r'));
  };
  EXPECT_EQ(agent_of("other"), "User-Agent: agent");
  EXPECT_EQ(agent_of("outside"), "User-Agent: outside agent");
}

TEST(Client, WithoutAnOutsideLoaderANamedDriverIsThePlainOne) {
  VEKHttpClient client{"outside", "agent", 1, 1};
  EXPECT_EQ(client.GetType(), http::kPlainDriver);
  EXPECT_EQ(client.Connection("http://a.test/"), kOk);
}

TEST(Client, TheDocumentedProgramPostsAndTellsWhatCameBack) {
  const auto post = [](const std::string& url) {
    return RunCommand(BuildDir() + "/test-bin/http_client_sample '" + url + "' 'a text' 2>&1");
  };
  const Server thanking{Answer(200, "thanks")};
  EXPECT_THAT(post(thanking.Url()), testing::FieldsAre(0, "thanks"));
  ASSERT_EQ(thanking.requests().size(), 1u);
  EXPECT_EQ(thanking.requests()[0].body, "a text");
  EXPECT_TRUE(thanking.requests()[0].Has("Content-Type: text/plain"));

  const Server refusing{Answer(404, "missing")};
  EXPECT_THAT(post(refusing.Url()), testing::FieldsAre(1, "the server answered 404\n"));
  EXPECT_THAT(post("http://127.0.0.1:" + std::to_string(FreePort()) + "/"),
              testing::FieldsAre(1, "failed: 0x80072f83\n"));
}

}  // namespace
}  // namespace test
