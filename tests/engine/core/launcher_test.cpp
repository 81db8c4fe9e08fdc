#include "engine/core/process/launcher.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/process/output_rules.h"
#include "engine/core/ui/communication.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/process_builder.h"
#include "setupbase/io/resolution.h"
#include "tests/engine/core/logged_test.h"
#include "tests/engine/engine_support.h"

namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using Failed = ZORInsProcessLauncher::CreateProcessFailed;
using Launcher = test::LoggedTest;

ZORInsProcessLauncher Shell(const std::string& script) {
  const std::string arguments = "-c " + ZORInsSys::ProcessBuilder::QuoteArgument(script);
  return {{"/bin/sh", "/bin/sh"}, {arguments, arguments}};
}

struct Follower : ZORInsProcessLauncherEventHandler {
  void OnStdout(const std::string& chunk) override { on_stdout(chunk); }
  void OnTimer() override { on_timer(); }

  std::function<void(const std::string&)> on_stdout = [](const std::string&) {};
  std::function<void()> on_timer = [] {};
};

Follower& Follow(ZORInsProcessLauncher& launcher) {
  auto follower = std::make_unique<Follower>();
  Follower& reference = *follower;
  launcher.SetEventHandler(std::move(follower));
  return reference;
}

TEST_F(Launcher, AdaptsExecutableNames) {
  const std::pair<const char*, const char*> cases[] = {{"setup.exe", "setup"},
                                                       {"\"a b.bat\"", "\"a b.sh\""},
                                                       {"'run.exesh'", "'run.sh'"},
                                                       {"a.exe.txt", "a.exe.txt"},
                                                       {"", ""}};
  for (const auto& [name, adapted] : cases) {
    EXPECT_EQ(ZORInsProcessLauncher::ToPlatformExecutable(name), adapted);
  }
}

TEST_F(Launcher, CapturesLogsAndCopiesBothStreamsWhateverTheirSize) {
  auto launcher = Shell("head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero; exit 250");
  launcher.SetOutputFile(folder_ / "out");
  launcher.SetErrorFile(folder_ / "err");
  std::vector<std::string> chunks;
  Follow(launcher).on_stdout = [&](const std::string& chunk) { chunks.push_back(chunk); };
  launcher.Run(true);

  EXPECT_EQ(launcher.GetReturnCode(), 250);
  EXPECT_EQ(launcher.GetStdout().size(), 2'000'000);
  EXPECT_EQ(launcher.GetStderr().size(), 3'000'000);
  EXPECT_TRUE(test::ReadFile(folder_ / "out") == launcher.GetStdout());
  EXPECT_TRUE(test::ReadFile(folder_ / "err") == launcher.GetStderr());
  EXPECT_TRUE(ReadLog("0001-Stderr.txt") == launcher.GetStderr());
  EXPECT_EQ(test::ReadFile(launcher.GetFullLogPath()).size(), 5'000'000);
  EXPECT_EQ(std::ranges::find(chunks, ""), chunks.end() - 1);
  EXPECT_EQ(ReadLog("Actions.log"), "  Traces number: 0001\n");
  EXPECT_THAT(ReadLog("0001-Infos.txt"), HasSubstr("Exit process with return code: 250\n"));
}

TEST_F(Launcher, CopiesReplaceALinkAtTheirNamesButGoIntoAPipe) {
  test::WriteFile(folder_ / "victim", "kept");
  std::filesystem::create_symlink(folder_ / "victim", folder_ / "out");
  ASSERT_EQ(mkfifo((folder_ / "err").c_str(), 0600), 0);
  const ZORInsIO::FileDescriptor reader =
      ZORInsIO::FileDescriptor::Open(folder_ / "err", O_RDONLY | O_NONBLOCK);
  auto launcher = Shell("echo out; echo err >&2");
  launcher.SetOutputFile(folder_ / "out");
  launcher.SetErrorFile(folder_ / "err");
  launcher.Run(true);

  EXPECT_EQ(test::ReadFile(folder_ / "victim"), "kept");
  struct stat status;
  ASSERT_EQ(lstat((folder_ / "out").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(test::ReadFile(folder_ / "out"), "out\n");
  ASSERT_EQ(lstat((folder_ / "err").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  char received[8] = {};
  EXPECT_EQ(read(reader.Get(), received, sizeof received), 4);
  EXPECT_STREQ(received, "err\n");
}

TEST_F(Launcher, WaitsForBackgroundWritersAndForAChildThatClosedItsStreams) {
  auto background = Shell("(sleep 0.1; echo late) & exit 0");
  background.Run(true);
  EXPECT_EQ(background.GetStdout(), "late\n");
  auto mute = Shell("exec >&- 2>&-; sleep 0.1; exit 3");
  mute.Run(true);
  EXPECT_EQ(mute.GetReturnCode(), 3);
}

TEST_F(Launcher, LeavesTheStreamsToAServerThatTheChildStartedOnceTheChildHasEnded) {
  auto launcher = Shell("sleep 600 & echo $!; exit 4");
  int streams_ended = 0;
  Follow(launcher).on_stdout = [&](const std::string& chunk) { streams_ended += chunk.empty(); };
  const auto start = std::chrono::steady_clock::now();
  launcher.Run(true);
  const auto waited = std::chrono::steady_clock::now() - start;
  kill(std::stoi(launcher.GetStdout()), SIGKILL);
  EXPECT_LT(waited, std::chrono::seconds{10});
  EXPECT_EQ(launcher.GetReturnCode(), 4);
  EXPECT_THAT(launcher.GetStdout(), testing::EndsWith("\n"));
  EXPECT_EQ(streams_ended, 1);
}

TEST_F(Launcher, ReportsEveryWayOfNotRunning) {
  // A folder on the path that may not be searched would hide that a program is missing.
  setenv("PATH", "/usr/bin:/bin", 1);
  for (const char* name : {"", "\"\""}) {
    EXPECT_THROW(ZORInsProcessLauncher({name, name}, {"true", "true"}).Run(true),
                 ZORInsProcessLauncher::EmptyExecutableName);
  }
  // The reasons are the system's texts of ENOENT and EACCES.
  static constexpr const char* kNotFound = "Execution failed: file not found.";
  static constexpr const char* kDenied = "Execution failed: Permission denied.";
  static constexpr const char* kFailed = "Creating child process failed";
  // As root, a bare name is looked for in the absolute folders of PATH alone, which is told.
  const auto not_found = [](const std::string& name) -> std::string {
    if (!ZORInsIO::GuardsPaths()) return kNotFound;
    return "Execution failed: '" + name +
           "' is in none of the absolute folders of PATH; running as root, its empty and "
           "relative entries, which lead to the working folder, are passed over.";
  };
  const struct {
    const char *executable, *arguments;
    bool wait;
    const char* logged;
    const char* queued = kFailed;
    const char* reason = nullptr;
  } cases[] = {{"no-such-program", "", true, kNotFound, kFailed, kNotFound},
               {"no-such-program", "", false, kNotFound, kFailed, kNotFound},
               {"true\" \"x", "", true, kNotFound, kFailed, kNotFound},
               {"/dev/null", "", false, kDenied, kFailed, kDenied},
               {"/dev/null", "", true, kDenied, kFailed, kDenied},
               {"sh", "-c 'exit 251'", true, "Child process pid"},
               {"sh", "-c 'kill -SEGV $$'", true, "Child process pid",
                "The program was ended by signal SIGSEGV (11)"}};
  int count = 0;
  for (const auto& [executable, arguments, wait, logged, queued, reason] : cases) {
    const std::string number = "000" + std::to_string(++count);
    ZORInsProcessLauncher launcher{{executable, executable}, {arguments, arguments}};
    EXPECT_THROW(launcher.Run(wait), Failed) << number;
    EXPECT_EQ(launcher.GetReturnCode(), ZORInsProcessLauncher::kNotWaited);
    std::vector<std::string> told{queued + (". Log ID is " + number)};
    if (reason) told.push_back(reason == kNotFound ? not_found(executable) : reason);
    EXPECT_EQ(test::TakeQueuedMessages(), told) << number;
    EXPECT_THAT(ReadLog(number + "-Infos.txt"), HasSubstr(logged));
  }
}

// The system says ENOENT for the interpreter as for the program, but the program is there.
TEST_F(Launcher, SaysThatAProgramIsThereButNotTheInterpreterItNames) {
  const std::string script = folder_ / "script";
  test::WriteFile(script, "#!/no/such/interpreter\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  ZORInsProcessLauncher launcher{{script, script}, {"", ""}};
  EXPECT_THROW(launcher.Run(true), Failed);
  EXPECT_THAT(test::TakeQueuedMessages(),
              testing::Contains("Execution failed: the interpreter that the first line of the "
                                "program names was not found."));
}

TEST_F(Launcher, ReturnsWhileAnUnwaitedChildRuns) {
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  auto launcher = Shell("echo ran > " + folder_ / "fifo");
  launcher.Run(false);
  EXPECT_EQ(launcher.GetReturnCode(), ZORInsProcessLauncher::kNotWaited);
  EXPECT_EQ(ZORInsIO::FileDescriptor::Open(folder_ / "fifo", O_RDONLY).ReadToEnd(), "ran\n");
}

TEST_F(Launcher, RebuildsTheEnvironmentOfTheAdministrator) {
  clearenv();
  for (const char* entry :
       {"PATH=/nowhere", "ZOR_BAK_PATH=ZOR_BAK=/usr/bin:/bin", "ZOR_BAK_a=ZOR_BAK=", "a=ours",
        "http_proxy=1", "HTTP_PROXY=2", "Mixed=3", "ZORPanelTestTop=4"}) {
    putenv(const_cast<char*>(entry));
  }
  ZORInsProcessLauncher original{{"env", ""}, {"", ""}};
  original.SetAdditionalEnvironment(
      {{"mixed", {"5", ""}}, {"http_proxy", {"6", ""}}, {"B", {"7", ""}}});
  original.Run(true);
  EXPECT_EQ(original.GetStdout(),
            "a=\nB=7\nHTTP_PROXY=2\nhttp_proxy=6\nMixed=5\nPATH=/usr/bin:/bin\nZORPanelTestTop=\n");

  ZORInsProcessLauncher ours{{"/usr/bin/env", ""}, {"", ""}};
  ours.SetUseInstallerEnvironment(true);
  ours.Run(true);
  EXPECT_THAT(ours.GetStdout(),
              testing::AllOf(HasSubstr("a=ours\n"), HasSubstr("\nPATH=/nowhere\n"),
                             HasSubstr("ZOR_BAK_a=ZOR_BAK=\n")));
}

TEST_F(Launcher, ShowsNoPasswordInLogsTracesOrThePause) {
  SetSwitch("TraceProcess", "1");
  setenv("ZORAdmInstPopupBeforeProcess", "1", 1);
  ASSERT_NE(freopen("/dev/null", "r", stdin), nullptr);
  const std::string program = folder_ / "secret";
  ASSERT_EQ(symlink("/bin/true", program.c_str()), 0);
  ZORInsProcessLauncher launcher{{program, folder_ / kHiddenPassword}, {"-p secret", "-p ******"}};
  launcher.SetAdditionalEnvironment({{"KEY", {"secret", kHiddenPassword}}});
  testing::internal::CaptureStdout();
  launcher.Run(true);
  const std::string told = testing::internal::GetCapturedStdout() + ReadLog("0001-Infos.txt");
  EXPECT_THAT(told, Not(HasSubstr("secret")));
  EXPECT_THAT(told, HasSubstr("Stop before process 0001\n\"" + folder_ / kHiddenPassword +
                              "\" -p ******\n"));
  EXPECT_THAT(told, HasSubstr("\nKEY=******\n"));
}

TEST_F(Launcher, HidesThePasswordsThatTheChildPrintsFromAllButTheCaptures) {
  test::StartRun(
      "<Variables><Password name='Word' value='Mk7+Pa55word' fixed='true'/></Variables>");
  SetSwitch("TraceProcess", "1");
  // The pauses let the password arrive in two reads.
  auto launcher = Shell(
      "printf 'out Mk7+Pa'; sleep 0.05; printf '55word\\n\\0'; "
      "printf 'err Mk7+Pa55' >&2; sleep 0.05; printf 'word Mk7' >&2");
  launcher.SetOutputFile(folder_ / "out");
  launcher.SetErrorFile(folder_ / "err");
  launcher.SetCopiesAreLogs(true);
  std::string handed;
  Follow(launcher).on_stdout = [&](const std::string& chunk) { handed += chunk; };
  testing::internal::CaptureStdout();
  launcher.Run(true);
  const std::string screen = testing::internal::GetCapturedStdout();

  const std::string out = "out ******\n"s + '\0';
  EXPECT_EQ(launcher.GetStdout(), "out Mk7+Pa55word\n"s + '\0');
  EXPECT_EQ(launcher.GetStderr(), "err Mk7+Pa55word Mk7");
  for (const std::string& told :
       {handed, test::ReadFile(folder_ / "out"), launcher.GetStdoutForLog()}) {
    EXPECT_EQ(told, out);
  }
  for (const std::string& told :
       {ReadLog("0001-Stderr.txt"), test::ReadFile(folder_ / "err"), launcher.GetStderrForLog()}) {
    EXPECT_EQ(told, "err ****** Mk7");
  }
  EXPECT_EQ(test::ReadFile(launcher.GetFullLogPath()), out + "err ****** Mk7");
  EXPECT_THAT(screen, HasSubstr("Stdout of child process:\n" + out +
                                "\nStderr of child process:\nerr ****** Mk7\n"));
}

TEST_F(Launcher, LetsTheChildFinishBeforeAHandlersFailureLeaves) {
  auto launcher = Shell("until [ -e " + folder_ / "tick ]; do sleep 0.02; done; echo finished");
  Follower& follower = Follow(launcher);
  follower.on_timer = [&] {
    test::WriteFile(folder_ / "tick", "");
    throw std::range_error{"first"};
  };
  follower.on_stdout = [](const std::string&) { throw std::logic_error{"second"}; };
  EXPECT_THROW(launcher.Run(true), std::range_error);
  EXPECT_EQ(launcher.GetStdout(), "finished\n");
}

TEST_F(Launcher, KillsTheWholeTreeOnAnExitRequest) {
  std::filesystem::create_symlink("/bin/sleep", folder_ / "a) b");
  auto launcher = Shell("('" + folder_ / "a) b' 600 & echo $!; wait); echo survived");
  int streams_ended = 0;
  Follow(launcher).on_stdout = [&](const std::string& chunk) {
    streams_ended += chunk.empty();
    ZORInsCommunication::GetInstance().SetExitInstaller();
  };
  EXPECT_THROW(launcher.Run(true), Failed);
  EXPECT_EQ(streams_ended, 1) << "The grandchild still holds the stream.";
  EXPECT_THAT(launcher.GetStdout(), Not(HasSubstr("survived")));
  EXPECT_THAT(ReadLog("0001-Infos.txt"), HasSubstr("killed by the installer (user exit)"));
}

TEST_F(Launcher, IsJudgedByTheFirstRuleWhoseConditionsAllHold) {
  auto launcher = Shell("printf oops >&2; exit 3");
  launcher.Run(true);
  const auto match = [&](const std::string& rules) {
    const auto expand = [](const std::string& text) { return '<' + text + '>'; };
    return ZORInsProcessOutputRules::Evaluate(*test::ParseElement("<L>" + rules + "</L>"), launcher,
                                              expand)
        .GetMatchedElement();
  };
  const std::pair<std::string, bool> cases[] = {{"eq='' stdout=''", true},
                                                {"eq='3' sup='3' inf='3' neq='-1'", true},
                                                {"eq='3' sup='4'", false},
                                                {"inf='2'", false},
                                                {"eq='+3'", true},
                                                {"neq='3'", false},
                                                {"stdout='empty' stderr='emptyLines'", true},
                                                {"stdout='notEmpty'", false},
                                                {"stderr='unknown'", false}};
  for (const auto& [conditions, holds] : cases) {
    EXPECT_EQ(match("<ReturnCode " + conditions + "/>") != nullptr, holds) << conditions;
  }
  for (const char* bad : {"eq='x'", "neq='0abc'", "sup=' 1'", "inf='+-1'", "eq='9999999999'"}) {
    try {
      match("<ReturnCode " + std::string{bad} + "/>");
      ADD_FAILURE() << bad;
    } catch (const std::logic_error& error) {
      const std::string_view attribute = bad;
      EXPECT_THAT(error.what(), HasSubstr("Element ReturnCode: the attribute " +
                                          std::string{attribute.substr(0, attribute.find('='))}));
    }
  }

  const auto rule = match(R"(<Other/><ReturnCode eq="0"/>
      <ReturnCode type="warning"><Param value="SPE_RC"/><Param value="SPE_ERR"/><Param value="x"/>
      </ReturnCode><ReturnCode/>)");
  EXPECT_EQ(ZORInsProcessOutputRules::GetSeverity(*rule), Severity::kWarning);
  std::string values;
  for (const auto& parameter : rule->GetChildren()) values += parameter->GetAttributeValue("value");
  EXPECT_EQ(values, "3oops<x>");
}

}  // namespace
