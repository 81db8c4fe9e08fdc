#include "engine/media/state/statistics.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>

#include "tests/engine/core/logged_test.h"
#include "tests/engine/engine_support.h"
#include "tests/support/process.h"
#include "tests/webclient/server.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using Statistics = test::LoggedTest;

void UseService(const std::string& url) {
  setenv("ZOR_Online_Installation_External_Logging_Ws_Url", url.c_str(), 1);
}

TEST_F(Statistics, ReachTheServiceInOrder) {
  const test::Server service{test::Answer(200, R"({ "result" : true })")};
  UseService(service.Url("/log"));
  setenv("TZ", "UTC", 1);
  tzset();
  test::StartRun("", "", ZORInsEnum::InstallMode::Upgrade);
  ZORInsStatistics statistics;
  statistics.AddInstalledCAF();
  statistics.AddInstalledProduct(R"(CODE\a "b")");
  statistics.AddPrerequisiteProduct("base");
  statistics.AddExtraContent("docs");
  statistics.Send();

  ASSERT_EQ(service.requests().size(), 1);
  EXPECT_TRUE(service.requests()[0].Has("POST /log HTTP/1.1"));
  EXPECT_TRUE(service.requests()[0].Has("Content-Type: text/plain"));
  test::WriteFile(folder_ / "request", service.requests()[0].body);
  test::WriteFile(folder_ / "list.py", R"(import json, sys
request = json.load(sys.stdin)
print(request["id"], request["method"], request["params"]["installation"])
for key, type, value in (record.values() for record in request["params"]["records"]):
    print(key, type, value > "2020" if key == "CloseInstaller" else repr(value)))");
  EXPECT_EQ(test::RunCommand("python3 " + folder_ / "list.py <" + folder_ / "request").output,
            R"(1 InstallationMonitoringV1::logRecords None
InstallMode string 'Upgrade'
Level string None
DownloadedCAFs integer 0
InstalledCAFs integer 1
BeginInstall datetime '1970-01-01T00:00:00+0000'
BeginDownload datetime '1970-01-01T00:00:00+0000'
EndDownload datetime '1970-01-01T00:00:00+0000'
EndInstall datetime '1970-01-01T00:00:00+0000'
CloseInstaller datetime True
InstalledPrd string 'CODE\\a "b"'
PrereqPrds string 'base'
ExtraContent string 'docs'
ExtraContentSelected string 'notShown'
)");
  EXPECT_THAT(ReadLog("Everything.log"),
              HasSubstr("  Stats webservice answer: {\"result\": true}\n"));
}

TEST_F(Statistics, AreLoggedWhateverBecomesOfThePost) {
  const test::Server failing{test::Answer(500, "{}")};
  for (const std::string& url : {std::string{}, std::string{"nonsense"}, failing.Url(),
                                 "http://127.0.0.1:" + std::to_string(test::FreePort())}) {
    UseService(url);
    ZORInsLoggers::StartLoggers();
    ZORInsStatistics{}.Send();
    EXPECT_THAT(ReadLog("Everything.log"), HasSubstr("  Installed CAFs: 0\n")) << url;
    EXPECT_THAT(ReadLog("Everything.log"), Not(HasSubstr("answer"))) << url;
  }
}

}  // namespace
