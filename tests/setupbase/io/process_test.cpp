#include "tests/support/process.h"

#include <gmock/gmock.h>
#include <signal.h>
#include <unistd.h>

#include "setupbase/io/environment.h"
#include "setupbase/io/process_builder.h"
#include "setupbase/io/system_info.h"
#include "tests/support/files.h"

namespace ZORInsSys {
namespace {

int RunToEnd(const std::string& command_line) {
  ProcessBuilder process{command_line};
  EXPECT_TRUE(process.Start(true));
  return process.Wait();
}

std::string ArgumentWriter() {
  return ProcessBuilder::QuoteArgument(test::BuildDir() + "/test-bin/write_arguments");
}

TEST(ProcessBuilder, SplitsCommandLines) {
  const struct {
    const char* line;
    std::vector<std::string> arguments;
  } cases[] = {{"  a b\tc  d ", {"a", "b\tc", "d"}},
               {"x'y z'w \"a 'b'\"", {"xy zw", "a 'b'"}},
               {R"('a\' a\ b \' end\)", {"a\\", "a b", "'", "end"}},
               {R"("say \"hi\"" "a\\b\n")", {"say \"hi\"", R"(a\b\n)"}},
               {"a '' \"\" '", {"a"}},
               {"'unclosed part", {"unclosed part"}},
               {R"("unclosed \)", {"unclosed \\"}}};
  for (const auto& [line, arguments] : cases) {
    EXPECT_EQ(ProcessBuilder::SplitArguments(line), arguments) << line;
  }
}

TEST(ProcessBuilder, QuotedArgumentsArriveWhole) {
  const test::TempDir folder;
  std::string command_line = ArgumentWriter() + ' ' + folder / "out";
  std::string expected;
  const std::string arguments[] = {"a b",        R"(" --extra ")",          R"(C:\dir\)", R"(\")",
                                   "it's $HOME", std::string(100'000, 'x'), "--silent"};
  for (const std::string& argument : arguments) {
    command_line += ' ' + ProcessBuilder::QuoteArgument(argument);
    expected += argument + '\n';
  }
  EXPECT_EQ(RunToEnd(command_line), 0);
  EXPECT_EQ(test::ReadFile(folder / "out"), expected);
}

TEST(ProcessBuilder, ReportsHowTheChildEnded) {
  const struct {
    const char* line;
    int result;
  } cases[] = {{"sh -c 'exit 5'", 5},
               {"sh -c 'exit 250'", 250},
               {"sh -c 'exit 251'", -1},
               {"sh -c 'kill -9 $$'", -1},
               {"/no/such/program", -1}};
  for (const auto& [line, result] : cases) EXPECT_EQ(RunToEnd(line), result) << line;
}

TEST(ProcessBuilder, WaitsOnlyForItsOwnChildAndThroughSignals) {
  struct sigaction interrupt {};
  interrupt.sa_handler = [](int) {};
  ASSERT_EQ(sigaction(SIGUSR1, &interrupt, nullptr), 0);
  ProcessBuilder running{"sh -c 'sleep 0.1; kill -USR1 $PPID; sleep 0.1; exit 7'"};
  ASSERT_TRUE(running.Start(true));

  ProcessBuilder blank{"  "};
  EXPECT_FALSE(blank.Start(true));
  EXPECT_EQ(blank.Wait(), -1);
  EXPECT_EQ(running.Wait(), 7);
}

TEST(ProcessBuilder, AsksAChildToEndOnceTheWaitIsToStop) {
  ProcessBuilder running{"sleep 60"};
  ASSERT_TRUE(running.Start(true));
  int asked = 0;
  EXPECT_EQ(running.Wait([&] { return ++asked == 3; }), -1) << "Ended by the signal.";
  EXPECT_EQ(asked, 3);
}

TEST(SystemInfo, KeepsEmptyArguments) {
  const std::string command = ArgumentWriter() + " /dev/stdout '' x '' | cat";
  EXPECT_EQ(test::RunCommand(command).output, "\nx\n\n");
}

TEST(SystemInfo, AgreesWithTheSystemTools) {
  EXPECT_EQ(GetHostname() + '\n', test::RunCommand("uname -n").output);
  EXPECT_EQ(IsAdmin(), test::RunCommand("id -ru").output == "0\n");
  EXPECT_EQ(GetUsername(),
            test::RunCommand("getent passwd $(id -u) | cut -zd: -f1 | tr -d '\\0'").output);
  EXPECT_EQ(GetExecutableDirPath(), test::BuildDir() + "/test-bin");
}

TEST(Environment, KeepsWhatWasPutLast) {
  ZORInsEnv::PutEnv("PELLUM_TEST", "first");
  ZORInsEnv::PutEnv("PELLUM_TEST", "a=b");
  ZORInsEnv::PutEnv("", "ignored");
  EXPECT_EQ(ZORInsEnv::GetEnv("PELLUM_TEST"), "a=b");
  EXPECT_EQ(ZORInsEnv::GetEnv("PELLUM_UNSET") + ZORInsEnv::GetEnv(""), "");
  EXPECT_THAT(GetEnvironment(), testing::Contains("PELLUM_TEST=a=b"));
}

}  // namespace
}  // namespace ZORInsSys
