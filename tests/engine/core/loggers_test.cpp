#include "engine/core/logs/loggers.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/path.h"
#include "setupbase/xml/element.h"
#include "tests/engine/core/logged_test.h"
#include "tests/support/process.h"

namespace {

using std::filesystem::exists;
using testing::HasSubstr;
using ZORInsIO::FileDescriptor;
using ZORInsIO::Path;
using Logs = ZORInsLoggers;
using Loggers = test::LoggedTest;

TEST_F(Loggers, SwitchesChooseFilesEchoAndCopies) {
  const std::string first_folder = Logs::GetLogFolder();
  SetSwitch("Action", "Fc");
  Logs::StartLoggers();
  EXPECT_NE(Logs::GetLogFolder(), first_folder);

  testing::internal::CaptureStdout();
  Logs::LogLine(Logs::Actions, "action");
  Logs::LogLine(Logs::Env, "env");
  Logs::LogLine(Logs::Errors, "error");
  Logs::LogLine(Logs::Journal, "journal");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "action\n");
  EXPECT_EQ(Logs::GetLogPath(Logs::Actions), "");
  EXPECT_EQ(ReadLog("Everything.log"), "action\nerror\n");
  EXPECT_EQ(ReadLog("Env.log") + ReadLog("Errors.log"), "env\nerror\n");

  SetSwitch("NoLogs", "1");
  Logs::StartLoggers();
  EXPECT_EQ(test::RunCommand("ls " + Logs::GetLogFolder()).output, "Journal.log\ntmp\n");
  EXPECT_FALSE(Logs::IsLoggerEnabled(Logs::Everything));
  EXPECT_TRUE(Logs::IsLoggerEnabled(Logs::Errors));

  Logs::StopLoggers();
  EXPECT_FALSE(Logs::IsLoggerEnabled(Logs::Errors));
  EXPECT_EQ(Logs::CreateFileLogger("late"), Logs::LogId::kNone);
}

TEST_F(Loggers, MoveWithAllTheyHoldAndLeaveAnExistingFolderAlone) {
  const std::string old_folder = Logs::GetLogFolder();
  const Logs::LogId child = Logs::CreateFileLogger("child.txt");
  Logs::LogMessage(child, "output");
  Logs::LogLine(Logs::Errors, "before");
  test::WriteFile(folder_ / "log/Errors.log", "earlier run");

  testing::internal::CaptureStdout();
  Logs::ChangePath(Path{folder_ / "log"});
  Logs::LogLine(Logs::Errors, "after");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Logs are located in \"" + folder_ / "log_2\"\n");
  EXPECT_EQ(test::ReadFile(folder_ / "log_2/Errors.log"), "before\nafter\n");
  EXPECT_EQ(test::ReadFile(folder_ / "log/Errors.log"), "earlier run");
  EXPECT_EQ(test::ReadFile(Logs::GetLogPath(child)), "output");
  EXPECT_TRUE(exists(Logs::GetInstallTempDirectory()));
  EXPECT_FALSE(exists(old_folder));
}

TEST_F(Loggers, AreTheirUsersAloneAndLeaveNoFolderInTempUnlessMoved) {
  const std::string temporary = Logs::GetLogFolder();
  Logs::LogLine(Logs::Journal, "line");
  Logs::ChangePath(Logs::Journal, Path{folder_ / "data"});
  EXPECT_EQ(test::RunCommand("cd " + temporary + " && stat -c '%a %n' . tmp Errors.log").output,
            "700 .\n755 tmp\n600 Errors.log\n");
  EXPECT_EQ(test::RunCommand("stat -c %a " + folder_ / "data/Journal.log").output, "600\n");
  Logs::StopLoggers();
  EXPECT_FALSE(exists(temporary));

  Logs::StartLoggers();
  Logs::ChangePath(Path{folder_ / "log"});
  Logs::StopLoggers();
  EXPECT_TRUE(exists(folder_ / "log/Everything.log"));

  Logs::StartLoggers();
  const std::string failed = Logs::GetLogFolder();
  testing::internal::CaptureStdout();
  Logs::KeepLogs();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Logs are located in \"" + failed + "\"\n");
  Logs::StopLoggers();
  EXPECT_TRUE(exists(failed + "/Everything.log"));
}

TEST_F(Loggers, GoOnWhereTheyWereWhenAMoveFails) {
  const std::string line(100, 'x');
  Logs::LogLine(Logs::Journal, line);
  test::WriteFile(folder_ / "data/Journal.log", "interrupted run");
  {
    const test::ScopedFileSizeLimit full_disk{50};
    Logs::ChangePath(Path{folder_ / "log"});
    EXPECT_THROW(Logs::ChangePath(Logs::Journal, Path{folder_ / "data"}), std::runtime_error);
  }
  Logs::LogLine(Logs::Journal, "more");
  EXPECT_EQ(ReadLog("Journal.log"), line + "\nmore\n");
  EXPECT_EQ(test::ReadFile(folder_ / "data/Journal.log"), "interrupted run");
  EXPECT_FALSE(exists(folder_ / "log"));
}

TEST_F(Loggers, KeepTheJournalWholeThroughEveryMove) {
  std::filesystem::create_directory_symlink("data", folder_ / "alias");
  Logs::LogLine(Logs::Journal, "1");
  Logs::ChangePath(Logs::Journal, Path{folder_ / "data"});
  Logs::LogLine(Logs::Journal, "2");
  Logs::ChangePath(Logs::Journal, Path{folder_ / "alias"});
  Logs::ChangePath(Path{folder_ / "log"});
  Logs::LogLine(Logs::Journal, "3");
  EXPECT_EQ(test::ReadFile(folder_ / "data/Journal.log"), "1\n2\n3\n");
  EXPECT_FALSE(exists(folder_ / "log/Journal.log"));
}

class Listener : public test::LoggedTest {
 protected:
  // Starts the logs with the listener's port taken, and connects to the one that it announces.
  FileDescriptor Connect() {
    const FileDescriptor busy{socket(AF_INET, SOCK_STREAM, 0)};
    sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
    auto* const generic = reinterpret_cast<sockaddr*>(&address);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(busy.Get(), generic, size) | getsockname(busy.Get(), generic, &size), 0);
    const std::string busy_port = std::to_string(ntohs(address.sin_port));
    SetSwitch("Socket", busy_port);

    const FileDescriptor console{dup(STDOUT_FILENO)};
    dup2(FileDescriptor::Open(folder_ / "out", O_WRONLY | O_CREAT).Get(), STDOUT_FILENO);
    std::jthread engine{Logs::StartLoggers};
    const std::string announcement = "Listening to port ";
    std::string said;
    while (said.find(announcement) == said.npos || !said.ends_with('\n')) {
      said = test::ReadFile(folder_ / "out");
    }
    address.sin_port = htons(std::stoi(said.substr(said.find(announcement) + announcement.size())));
    FileDescriptor client{socket(AF_INET, SOCK_STREAM, 0)};
    EXPECT_EQ(connect(client.Get(), generic, size), 0);
    engine.join();
    dup2(console.Get(), STDOUT_FILENO);

    EXPECT_THAT(said, HasSubstr("Cannot bind socket to port " + busy_port));
    EXPECT_THAT(test::ReadFile(folder_ / "out"), HasSubstr("Your IP is 127.0.0.1\n"));
    return client;
  }
};

TEST_F(Listener, GreetsAndStreamsUntilTheLogsStop) {
  const FileDescriptor client = Connect();
  EXPECT_TRUE(Logs::IsSocketEnabled());
  Logs::SendToSocket(XML::Element{"Next"});
  EXPECT_THAT(ReadLog("Everything.log"),
              testing::MatchesRegex(".*Log listener client: 127\\.0\\.0\\.1:[0-9]+, user " +
                                    std::to_string(geteuid()) + "\n"));
  Logs::StopLoggers();
  EXPECT_THAT(*client.ReadToEnd(),
              testing::MatchesRegex("<Hello version=\"3\"/>\nEOF\n\n<Next ?/>\nEOF\n"));
}

TEST_F(Listener, SurvivesAClientThatLeaves) {
  Connect();
  for (int i = 0; i < 100; ++i) Logs::SendToSocket(XML::Element{"Next"});
}

}  // namespace
