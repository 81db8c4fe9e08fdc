#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/actions/launched_media.h"
#include "engine/core/ui/communication.h"
#include "tests/engine/config-actions/config_fixture.h"

namespace test {
namespace {

class Launch : public ConfigActionTest {
 protected:
  static ResultCode RunShell(const std::string& script, const std::string& attributes,
                             const std::string& children = {}) {
    return Execute("<LaunchAppAction exe='\\bin\\sh.exe' forceOSBitMode='64' wait='true' " +
                   attributes + " arguments='-c \"" + script + "\"'>" + children +
                   "</LaunchAppAction>");
  }

  // A media whose launcher lists its arguments in `file_` and exits with its last one.
  void MakeMedia(const std::string& folder) const {
    WriteFile(folder + "/conlaunch.sh",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" >" + file_ + "\nshift $(($# - 1))\nexit $1\n");
    chmod((folder + "/conlaunch.sh").c_str(), 0755);
    setenv("ZORAdmInstCurrentMediaDir", dir_.path().c_str(), 1);
  }

  static ResultCode LaunchMedia(const std::string& attributes) {
    return Execute("<LaunchMediaAction relativePath='child' " + attributes + "/>");
  }
};

TEST_F(Launch, ExitCodeIsJudgedByTheRules) {
  const std::string rules = "<ReturnCode eq='1' type='success'/><ReturnCode eq='2'/>";
  EXPECT_EQ(RunShell("exit 1", "", rules), 0x17C0010u);
  EXPECT_EQ(RunShell("exit 2", "", rules), 0x17C0012u);
  EXPECT_EQ(RunShell("exit 3", "", rules), 0x17C0000u);
  EXPECT_EQ(RunShell("exit 2", "outputVar='X'", rules), 0x17C0032u);
  EXPECT_EQ(
      RunShell("echo $A; exit 2", "varBool='Flag' rcRef='2' outputVar='Out' output='^e(File)'",
               "<setenv key='A' value='^e(Secret)'/>" + rules),
      0x17C0000u);
  EXPECT_TRUE(Settled<ZORInsVariableBaseBoolean>("Flag").GetValue());
  EXPECT_EQ(Settled("Out").GetRawValue(), "hunter2\n");
  EXPECT_EQ(ReadFile(file_), "hunter2\n");
}

TEST_F(Launch, AReferenceCodeThatIsNoNumberFailsTheAction) {
  EXPECT_EQ(RunShell("exit 0", "varBool='Flag' rcRef='0abc'"), kUnhandled);
  EXPECT_THAT(TakeQueuedMessages(),
              testing::Contains(
                  R"(Element LaunchAppAction: the attribute rcRef="0abc" is not a whole number.)"));
  EXPECT_FALSE(Settled<ZORInsVariableBaseBoolean>("Flag").IsFixed());
}

TEST_F(Launch, AnExpandedValueStaysInsideTheArgumentItWasWrittenIn) {
  Type("x --drop-everything \"y z\" 'q");
  EXPECT_EQ(Execute("<LaunchAppAction exe='/usr/bin/printf' forceOSBitMode='64' wait='true' "
                    "output='^e(File)' arguments='\"[%s]\\n\" --db=^e(Typed) "
                    "\"^e(Typed) and ^@(a b)\" ^e(Typed)^e(Secret) ^p(Korvane)'/>"),
            0x17C0000u);
  EXPECT_EQ(ReadFile(file_),
            "[--db=x --drop-everything \"y z\" 'q]\n[x --drop-everything \"y z\" 'q and a b]\n"
            "[x --drop-everything \"y z\" 'qhunter2]\n[Korvane]\n");

  // A program written between quotes may bring arguments of its own in `exe`.
  EXPECT_EQ(Execute("<LaunchAppAction exe='\"/usr/bin/printf\" \"[%s]\\n\" --db=^e(Typed)' "
                    "forceOSBitMode='64' wait='true' output='^e(File)' arguments='^e(Secret)'/>"),
            0x17C0000u);
  EXPECT_EQ(ReadFile(file_), "[--db=x --drop-everything \"y z\" 'q]\n[hunter2]\n");
}

TEST_F(Launch, WithoutWaitingTheProgramRunsOnAndItsCodeIsUnknown) {
  // The program can only answer through these once the action has returned.
  const std::string question = dir_ / "question";
  const std::string answer = dir_ / "answer";
  ASSERT_EQ(mkfifo(question.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(answer.c_str(), 0600), 0);
  EXPECT_EQ(Execute("<LaunchAppAction exe='/bin/sh' forceOSBitMode='64' outputVar='Out' "
                    "varBool='Flag' rcRef='9999' arguments='-c \"read line &lt;" +
                    question + "; echo $line &gt;" + answer + "; echo unseen\"'/>"),
            0x17C0000u);
  EXPECT_EQ(Settled("Out").GetRawValue(), "");
  EXPECT_TRUE(Settled<ZORInsVariableBaseBoolean>("Flag").GetValue());

  WriteFile(question, "still running\n");
  EXPECT_EQ(ReadFile(answer), "still running\n");
}

TEST_F(Launch, ProgramThatDoesNotRunIsReportedWithoutPasswords) {
  EXPECT_EQ(Execute("<LaunchAppAction exe='/bin/true'/>"), 0x17C0003u);
  EXPECT_EQ(Execute("<LaunchAppAction forceOSBitMode='32'/>"), 0x17C0002u);
  EXPECT_THAT(TakeQueuedMessages(),
              testing::Contains("The attribute exe=\"\" names no program to run."));
  EXPECT_EQ(Execute("<LaunchAppAction exe='/none.bat' arguments='-p ^e(Secret)' wait='true' "
                    "forceOSBitMode='64'/>"),
            0x17C0022u);
  std::string told;
  for (const std::string& message : TakeQueuedMessages()) told += message;
  EXPECT_NE(told.find("/none.sh -p ******\nStdout: \nStderr: "), std::string::npos) << told;
  EXPECT_EQ(told.find("hunter2"), std::string::npos) << told;
}

TEST_F(Launch, MediaOutcomesAreFiledAndARetryReplacesItsOwn) {
  MakeMedia(dir_ / "child");
  ZORInsDB::GetInstance()->SetSilent();
  EXPECT_EQ(LaunchMedia("description='A' args='1'"), 0x1E00042u);
  EXPECT_EQ(LaunchMedia("description='B' args='1'"), 0x1E00042u);
  EXPECT_EQ(LaunchMedia("description='B' args='5'"), 0x1E00032u);
  EXPECT_EQ(LaunchMedia("description='C' args='5'"), 0x1E00032u);
  EXPECT_EQ(LaunchMedia("description='C' args='0'"), 0x1E00000u);
  setenv("VEKInst", "/a \"b\"/installer", 1);
  EXPECT_EQ(LaunchMedia("noInstaller='true' args='0'"), 0x1E00000u);

  EXPECT_EQ(ReadFile(file_), "-installerPath\n/a \"b\"\n--silentMode\n0\n");
  EXPECT_EQ(LaunchedMedia::GetInstance().failed, Messages{"  A"});
  EXPECT_EQ(LaunchedMedia::GetInstance().canceled, Messages{"  B"});
  EXPECT_EQ(LaunchedMedia::GetInstance().succeeded, Messages{"  C"});
}

TEST_F(Launch, MissingMediaIsAskedForAndUnwritableAnswersAreRetried) {
  MakeMedia(dir_ / "second/child");
  setenv("TEMP", (dir_ / "temp").c_str(), 1);
  const auto action = MakeAction("<LaunchMediaAction volume='2' relativePath='child' args='0'/>");
  EXPECT_EQ(action->Execute(), 0x1E00011u);
  EXPECT_EQ(action->GetReturnCodeElement()->GetAttributeValue("msgKey"), "InsertMedia");

  ZORInsCommunication::GetInstance().modalAnswerText = dir_ / "second";
  EXPECT_EQ(action->Execute(), 0x1E00022u);
  mkdir((dir_ / "temp").c_str(), 0700);
  EXPECT_EQ(action->Execute(), 0x1E00000u);
  EXPECT_THAT(ReadFile(file_),
              testing::MatchesRegex("--varxml\n" + dir_ / "temp/UserIntentions_......" +
                                    "/UserIntentions_root\\.media-.*"));

  setenv("ZORAdmInstVolumePath_2", "/none", 1);
  EXPECT_EQ(action->Execute(), 0x1E00011u);

  ZORInsCommunication::GetInstance().modalAnswerText.clear();
  setenv("ZORAdmInstOriginalMediaDir", (dir_ / "none").c_str(), 1);
  const auto first = MakeAction("<LaunchMediaAction relativePath='child' args='0'/>");
  EXPECT_EQ(first->Execute(), 0x1E00011u);
  EXPECT_EQ(first->GetReturnCodeElement()->GetChildren().at(0)->GetAttributeValue("value"), "1");
}

}  // namespace
}  // namespace test
