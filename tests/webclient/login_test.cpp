#include "webclient/login/login.h"

#include <gmock/gmock.h>

#include "tests/webclient/server.h"
#include "webclient/cookies/cookies.h"
#include "webclient/login/browser.h"
#include "webclient/login/session.h"
#include "webclient/results.h"

namespace test {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;
using testing::Not;

constexpr char kPassword[] = "a&b=%+ éSECRET";
constexpr char kGoodForm[] =
    "username=ann&password=a%26b%3D%25%2B%20%C3%A9SECRET&lt=LT-SECRET&_eventId=submit";
constexpr char kTicket[] = "CASTGC=TGT-SECRET; Path=/cas";

// A service under /app and its sign-on server under /cas. A test may replace single answers.
class SignOn : public testing::Test {
 protected:
  std::string Answer(const Request& request) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    const std::string step = request.head.substr(0, request.head.find(' ') + 1) + path;
    if (const std::lock_guard lock{mutex_}; replaced_.contains(step)) return replaced_[step];

    const std::string entrance = Url("/app/in?ticket=ST-SECRET");
    const bool has_ticket = request.Has("CASTGC=TGT-SECRET");
    if (path == "/app/in") {
      return request.Has("ticket=") ? test::Answer(200, "Welcome")
                                    : Redirect(Url("/cas/login?service=app"));
    }
    if (path == "/cas/logout") return test::Answer(200, "", "Set-Cookie: CASTGC=; Path=/cas\r\n");
    if (path == "/cas/api/authenticated/user/me")
      return test::Answer(has_ticket ? 200 : 403, R"({"username":"ann","email":"a@h.test"})");
    if (has_ticket) return Redirect(entrance);
    if (step == "GET /cas/page") return test::Answer(200, R"(<input name="lt" value="LT-SECRET">)");
    if (step == "GET /cas/script") return test::Answer(200, R"("{\"lt\":\"LT-SECRET\"}")");
    if (step == "GET /cas/login")
      return test::Answer(200, R"(lt="LT-SECRET")", "Content-Type: text/plain\r\n");
    if (request.body == kGoodForm) return Redirect(entrance, "Set-Cookie: "s + kTicket + "\r\n");
    return test::Answer(200, R"({"errorMsgs":[{"code":"bad.password"}]})",
                        "X-KV-IAM-VERSION: 2\r\nSet-Cookie: CASTGC=; Path=/cas\r\n");
  }

  void Replace(const std::string& step, const std::string& answer) {
    const std::lock_guard lock{mutex_};
    replaced_ = {{step, answer}};
  }

  std::string Url(const std::string& path) const { return server_.Url(path); }

  HRESULT LogIn(const char* password, char** ticket = nullptr, int debug = 0) {
    error_ = {};
    return ZORCASLogin("", Url("/app").c_str(), "/in", "ann", password, "Welcome", &error_, ticket,
                       debug);
  }

  ZORCASLoginError error_;
  std::mutex mutex_;
  std::map<std::string, std::string> replaced_;
  Authority authority_;
  const Server server_{[this](const Request& request, Peer& peer) { peer.Send(Answer(request)); },
                       authority_.Issue("IP:127.0.0.1")};
};

TEST_F(SignOn, LeavesATicketThatLastsUntilTheLogout) {
  setenv("VADEVIVAVO_CAS_URL", Url("/cas").c_str(), 1);
  char* ticket = nullptr;
  ASSERT_EQ(LogIn(kPassword, &ticket), kOk);
  const std::unique_ptr<char[]> owner{ticket};
  EXPECT_STREQ(ticket, kTicket);
  EXPECT_EQ(LogIn(nullptr, &ticket), kOk);

  VEKUnicodeString user, email, cas, cookie;
  char* body = nullptr;
  EXPECT_EQ(ZORCheckIfCASValidV2(user, email, body, 0), kOk);
  EXPECT_STREQ(email, "a@h.test");
  EXPECT_EQ(ZORSysValidateTransient(Url("/app/in").c_str()), kOk);
  ASSERT_EQ(ZORGetCASTGC(cas, cookie), kOk);
  EXPECT_EQ(ZORBuildCASTGC(cas, VEKUnicodeString{"CASTGC=stale; Path=/cas"}), kOk);
  EXPECT_TRUE(ZORCheckIfCASValid()) << "a valid ticket is not overwritten";

  ASSERT_EQ(ZORSysCASLogout(cas), kOk);
  EXPECT_EQ(ZORCheckIfCASValidV2(user, email, body, 0), http::kNotLoggedOn);
  EXPECT_EQ(LogIn(nullptr, &ticket), kFail);
  EXPECT_EQ(error_.key, "ERR_CAS_AUTH_MISSING_REDIRECT");

  EXPECT_EQ(ZORBuildCASTGC(cas, VEKUnicodeString{"\\\""}), kInvalidArgument);
  EXPECT_EQ(ZORBuildCASTGC(cas, "\"" + cookie + "\""), kOk);
  EXPECT_TRUE(ZORCheckIfCASValid());
}

TEST_F(SignOn, SaysWhyItFailed) {
  EXPECT_EQ(LogIn("wrong"), kFail);
  EXPECT_EQ(error_.key, "ERR_CAS_AUTH_FAILED_WITH_REASON");
  EXPECT_EQ(error_.parameter, "bad.password");

  const Server plain{test::Answer(200, "\"LT\"")};
  const struct {
    const char* step;
    std::string answer;
    const char* key;
  } cases[] = {
      {"GET /app/in", test::Answer(200), "ERR_J3_REDIRECT_MISSING_LOCATION"},
      {"GET /app/in", Redirect(plain.Url("/?a")), "ERR_CAS_AUTH_UNEXPECTED_REDIRECT"},
      {"GET /cas/login", test::Answer(503), "CASLogon_SERVICE_UNAVAILABLE"},
      {"GET /cas/login", test::Answer(500), "ERR_CAS_REQ_LT_FAILED"},
      {"GET /cas/login", test::Answer(200, "none"), "ERR_CAS_REQ1_FAILED_TO_GET_LT"},
      {"GET /cas/login", Redirect("/x"), "ERR_CAS_ALREADY_AUTH_UNEXPECTED_REDIRECT"},
      {"POST /cas/login", test::Answer(200), "ERR_CAS_AUTH_FAILED"},
  };
  for (const auto& [step, answer, key] : cases) {
    Replace(step, answer);
    EXPECT_EQ(LogIn(kPassword), kFail) << key;
    EXPECT_EQ(error_.key, key);
  }
  EXPECT_EQ(plain.connections(), 0u);
}

TEST_F(SignOn, FollowsNoRedirectToALookAlikeHost) {
  const Server service{Redirect(Url("/cas/login?service=app"))};
  Replace("POST /cas/login", Redirect(service.Url("@evil.test/")));
  EXPECT_EQ(
      ZORCASLogin("", service.Url("").c_str(), "", "ann", kPassword, nullptr, &error_, nullptr, 0),
      kFail);
  EXPECT_EQ(error_.key, "ERR_CAS_AUTH_UNEXPECTED_REDIRECT");
}

TEST_F(SignOn, ShortLoginNeedsARealTicket) {
  for (const char* page : {"/cas/page", "/cas/script"}) {
    VEKSysBurnCookies();
    EXPECT_EQ(ZORSysCASLogin(Url(page).c_str(), "ann", "wrong", nullptr), kAccessDenied);
    EXPECT_EQ(ZORSysCASLogin(Url(page).c_str(), "ann", kPassword, nullptr), kOk);
    EXPECT_EQ(ZORSysCASLogin(Url(page).c_str(), "ann", "not needed", nullptr), kOk);
  }
}

TEST_F(SignOn, ShowsNoSecretInTracesOrDebugOutput) {
  setenv("ZORSysTrace", "--name HTTPARCH COOKIE HTTPDLThread -e", 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const HRESULT result = LogIn(kPassword, nullptr, 3);
  Client client;
  client.AddRequestHeaders("Proxy-Authorization: Basic SECRET\r\n", http::kJoinWithComma);
  client.Fetch(server_.Url("/cas/login", "ann:SECRET@127.0.0.1"));
  VEKSysListCookies();
  VEKSysBurnCookies();
  const std::string trace = testing::internal::GetCapturedStderr();
  const std::string debug = testing::internal::GetCapturedStdout();

  EXPECT_EQ(result, kOk);
  EXPECT_THAT(debug, HasSubstr("set-cookie : [CASTGC=********; Path=/cas]"));
  EXPECT_THAT(trace, HasSubstr("\nAuthorization: ********"));
  EXPECT_THAT(trace, HasSubstr("cookie name=<CASTGC>"));
  EXPECT_THAT(debug + trace, Not(HasSubstr("SECRET")));
}

TEST(SignOnTexts, AreNormalisedAndCut) {
  char out[64] = "untouched";
  EXPECT_EQ(ZORUrlCompute(out, "ftp://host/", "x"), 0);
  EXPECT_EQ(ZORUrlCompute(out, "https://Host:443/A", "/b"), 16);
  EXPECT_STREQ(out, "https://host/A/b");
  SafeCopy(out, 8, "12345678");
  EXPECT_STREQ(out, "1234[+]");
}

}  // namespace
}  // namespace test
