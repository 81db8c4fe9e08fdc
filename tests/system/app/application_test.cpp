#include "system/app/application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "system/app/context.h"
#include "system/app/environment.h"
#include "system/strings/unicode_string.h"
#include "system/sync/context.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

std::string Probe() { return test::BuildDir() + "/test-bin/application_probe"; }

std::string OutputOf(const std::string& command) {
  const auto [exit_code, output] = test::RunCommand(command);
  EXPECT_EQ(exit_code, 0) << command;
  return output;
}

TEST(Application, GoesThroughItsLifeWithTheExpandedEnvironment) {
  EXPECT_EQ(OutputOf("env -i HOME=/h 'PLACE=${HOME}/x//' PWD=/ VEKInstallPath=/set " + Probe()),
            "create\nPLACE=/h/x\nPWD=/\ninstalled in /set\n"
            "state 8\nstate 1\ncall 12\nstate 2\nstate 0\n");
}

TEST(Application, TerminatesOnceWhenACallbackExits) {
  EXPECT_THAT(OutputOf("env -i " + Probe() + " -exit"), EndsWith("state 1\ncall 12\nstate 0\n"));
}

TEST(Application, TracesItsStateWithoutSecrets) {
  const std::string trace = OutputOf(
      "env -i 'ZORSysTrace=--name LifeCycle -o' 'SUPER_USER_PWD=hush${A}' A=1 "
      "'LOGIN=me:${SUPER_USER_PWD}' 'URL=${LOGIN}@${A}' " +
      Probe() + " -Cas hush --Cas=hush shown");
  for (const char* line :
       {" *[ Welcome ]******************************************************\n",
        " -[ Static Variables ]----------------------------------\n", "  SUPER_USER_PWD=********\n",
        "  URL=********\n", "  A=1\n", "argv[2]='********'\n", "argv[4]='shown'\n",
        " No internal data directory set\n", " -- unknown call (12)\n",
        " -- onTerminate (Flag 's_ExitAlreadyDone' is -1)\n"}) {
    EXPECT_THAT(trace, HasSubstr(line));
  }
  EXPECT_THAT(trace, Not(HasSubstr("hush")));
}

TEST(Application, FindsItsInstallationHoweverItIsStarted) {
  const test::TempDir dir;
  const std::string top = std::filesystem::canonical(dir.path());
  const std::string bin = top + "/é/code/bin";
  test::WriteFile(top + "/folder/prog/file", "");
  test::WriteFile(top + "/text/prog", "");
  std::filesystem::create_directories(bin);
  std::filesystem::create_symlink(Probe(), bin + "/prog");
  for (const std::string& start : {bin + "/prog", std::string{"./prog"}, std::string{"../bin/prog"},
                                   "PATH=" + top + "/folder::" + top + "/text:" + bin + "/ prog"}) {
    EXPECT_THAT(OutputOf("cd " + bin + " && env -i " + start),
                HasSubstr("installed in " + top + "/é\n"));
  }
}

TEST(Application, ImportsTheEnvironmentEvenWhenItCannotStart) {
  setenv("IMPORTED", "yes", 1);
  const auto never = [](int) { ADD_FAILURE(); };
  EXPECT_EQ(ZORSysNeutralCoreRun(0, nullptr, nullptr, never, never), -1);
  unsetenv("IMPORTED");
  VEKUnicodeString value;
  EXPECT_EQ(ZORGetProcessEnv("IMPORTED", &value), 0);
  EXPECT_EQ(ZORGetEnvInt("IMPORTED", &value), 1);
  EXPECT_EQ(value, "yes");
}

TEST(Application, AnswersNothingAfterTermination) {
  const char* arguments[] = {"prog"};
  ASSERT_EQ(ZORSysNeutralCoreRun(1, arguments, nullptr, nullptr, nullptr), 0);
  int started = -1;
  ZORSysNeutralCoreIsStarted(&started);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(ZORSysNeutralCoreLookupVariable("PATH"), nullptr);
  EXPECT_EQ(ZORSysNeutralCoreExpandVariables(), -1);
  EXPECT_EQ(ZORSysNeutralCoreSetVariable("A", "1"), -1);
}

TEST(Application, ReadsNumberedLines) {
  const test::TempDir dir;
  test::WriteFile(dir / "lines", "01 23   first\r\n  # no\n\n;no\nshort\n04 05 a#b");
  std::vector<std::string> lines;
  const auto collect = [&](const char* text, int first, int second) {
    lines.push_back(std::to_string(first) + ' ' + std::to_string(second) + ' ' + text);
    return first == 1;
  };
  EXPECT_EQ(ZORSysNeutralCoreReadNumberedLines((dir / "lines").c_str(), collect), -1);
  EXPECT_THAT(lines, testing::ElementsAre("1 23 first", "-1 -1 short", "4 5 a#b"));
}

TEST(Context, FallsBackOnTheMainOne) {
  const char* arguments[] = {"prog", "x"};
  ASSERT_EQ(ZORSysNeutralCoreSetArguments(2, arguments), 0);
  ZORSysNeutralCoreSetVariable("A", "main");
  ZORSysNeutralCoreSetVariable("B", "main");
  ZORSysNeutralCoreContext own;
  ZORSysContextSetCurrentContext(&own);
  ZORSysNeutralCoreSetVariable("A", "own");
  EXPECT_STREQ(ZORSysNeutralCoreLookupVariable("A"), "own");
  EXPECT_STREQ(ZORSysNeutralCoreLookupVariable("B"), "main");

  int count = 0;
  const char* const* kept = ZORSysNeutralCoreGetArguments(&count);
  ASSERT_EQ(ZORSysNeutralCoreSetArguments(count, kept), 0);
  EXPECT_STREQ(ZORSysNeutralCoreGetArguments(&count)[1], "x");
  EXPECT_EQ(ZORSysNeutralCoreSetArguments(0, arguments), -1);
  EXPECT_EQ(ZORSysNeutralCoreGetArguments(&count), nullptr);
}

TEST(EnvironmentManager, LooksUpInOrderAndExpandsReferences) {
  using Manager = ZORSysEnvironmentManager;
  Manager manager;
  manager.AllocateOfficialVariables(1);
  manager.SetVariableText(manager.Slots(Manager::kOfficial), "A=1");
  const char* texts[] = {"A=2", "p=${H}/x/${H}", "open=${H", "self=x${self}", "q=${none}${A}"};
  manager.AllocateStaticVariables(std::size(texts));
  char** slot = manager.Slots(Manager::kStatic);
  for (const char* text : texts) manager.SetVariableTextAndScan(slot++, text);
  EXPECT_STREQ(manager.Lookup("A"), "1");
  manager.SetVariable("A", "3");
  manager.SetVariable("H", "/h");
  EXPECT_STREQ(manager.LookupOfficial("A"), "1");

  manager.ExpandReferences();
  EXPECT_THAT(manager.Texts(Manager::kStatic),
              testing::ElementsAre("A=2", "p=/h/x//h", "open=${H", "self=xx${self}", "q=${none}3"));
  // A text that replaces a scanned one is not expanded unless it is scanned itself.
  manager.SetVariableText(slot - 1, "q=${A}");
  manager.ExpandReferences();
  EXPECT_STREQ(manager.Lookup("q"), "${A}");
}

TEST(EnvironmentManager, SurvivesAVariableThatKeepsReferringToItself) {
  ZORSysEnvironmentManager manager;
  manager.AllocateStaticVariables(2);
  char** slots = manager.Slots(ZORSysEnvironmentManager::kStatic);
  manager.SetVariableTextAndScan(slots, "A=${A}${A}${A}${A}${A}${A}");
  manager.SetVariableTextAndScan(slots + 1, "B=${C}");
  manager.SetVariable("C", "c");
  manager.ExpandReferences();
  EXPECT_THAT(manager.Lookup("A"), testing::StartsWith("${A}"));
  EXPECT_STREQ(manager.Lookup("B"), "c");
}

}  // namespace
