#include "system/trace/trace.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace fs = std::filesystem;
using testing::MatchesRegex;

namespace {

const std::string kStamp = R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\.[0-9]{3}Z\])";
const std::string kThread = R"(\[[0-9A-F]{16}\])";

class Trace : public testing::Test {
 protected:
  void TearDown() override {
    ZORSysTraceDestroy__(&trace_);
    ZORSysTraceManager::Destroy();
  }

  // Restarts the manager and opens the trace "A".
  int Start(const char* lines) {
    TearDown();
    setenv("VEKTraceDir", base_.path().c_str(), true);
    setenv("VEKTraDecDir", base_.path().c_str(), true);
    setenv("ZORSysTrace", lines, true);
    const int result = ZORSysTraceManager::Start();
    ZORSysTraceCreate__(&trace_, "A");
    return result;
  }

  fs::path ProcessFolder() const {
    return fs::directory_iterator { base_ / "ZORSysTrace" } -> path();
  }

  const test::TempDir base_;
  ZORSysTrace* trace_ = nullptr;
};

TEST_F(Trace, WithoutConfigurationOnlyTheCommonTraceExists) {
  Start("");
  EXPECT_EQ(trace_, nullptr);
  ZORSysTraceCreate__(&trace_, nullptr);
  ASSERT_NE(trace_, nullptr);
  const ZORSysTrace* const first = trace_;
  ZORSysTraceCreate__(&trace_, "COMMON");
  EXPECT_EQ(trace_, first);

  testing::internal::CaptureStdout();
  EXPECT_EQ(trace_->Info("%d%%", 5), 0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              MatchesRegex(R"(\[I\])" + kStamp + R"(\[COMMON\])" + kThread + " 5%\n"));
}

TEST_F(Trace, LinesShowKindLevelAndSourceWithinTheLevelBounds) {
  ASSERT_EQ(Start("-Ftrace.txt A -L11"), 0);
  EXPECT_THAT(ProcessFolder().filename(), MatchesRegex("D[0-9]{8}_T[0-9]{6}_P[0-9]{8}_I"));
  EXPECT_EQ(fs::status(ProcessFolder()).permissions(), fs::perms::owner_all);

  trace_->Warning("careful");
  trace_->Error("file.cpp", 12, "broken");
  EXPECT_EQ(trace_->Write({.level = 11}, "hidden"), -1);
  EXPECT_EQ(trace_->Info("%s", ""), -1);
  trace_->Write({.kind = ZORSysTrace::Kind::kDebug, .level = 10, .line_end = false}, "%5000d", 1);

  const std::string prefix = kStamp + R"(\[A\])" + kThread;
  const std::string text = test::ReadFile(ProcessFolder() / "trace.txt");
  EXPECT_THAT(text, MatchesRegex(R"(\[W\])" + prefix + " careful\n" + R"(\[E\])" + prefix +
                                 "\\(file.cpp : 12\\) broken\n" + R"(\[D\])" + prefix +
                                 R"(\[0000000a\] +1)"));
  EXPECT_TRUE(text.ends_with(']' + std::string(5000, ' ') + '1'));
}

TEST_F(Trace, LocalTimeHasItsOwnStamp) {
  Start("--name A -e --local-time");
  testing::internal::CaptureStderr();
  trace_->Info("text");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              MatchesRegex(R"(\[I\]\[[-0-9]{10}@[0-9:.]{12}\]\[A\].*)"));
}

TEST_F(Trace, AnUnusedFileGoesWithItsFolderAndTheTraceOutlivesTheManager) {
  ASSERT_EQ(Start("-Fidle A -N;--name B --file t --rotate-file-count 1 --rotate-file-size 9"), 0);
  EXPECT_EQ(trace_->Info("inactive"), -1);
  ZORSysTraceManager::Destroy();
  EXPECT_TRUE(fs::is_empty(base_ / "ZORSysTrace"));

  Start("-E A");
  ZORSysTraceManager::Destroy();
  EXPECT_EQ(trace_->Info("too late"), -1);
}

TEST_F(Trace, AFileNameCannotLeaveTheFolder) {
  test::WriteFile(base_ / "victim", "precious");
  EXPECT_EQ(Start("-F../../victim A -M100"), -1);
  EXPECT_EQ(trace_->Info("text"), -1);
  EXPECT_EQ(test::ReadFile(base_ / "victim"), "precious");
}

TEST_F(Trace, AFolderThatIsALinkIsNotFollowed) {
  fs::create_directory(base_ / "elsewhere");
  fs::create_directory_symlink(base_ / "elsewhere", base_ / "ZORSysTrace");
  EXPECT_EQ(Start("-Ftrace.txt A"), -1);
  EXPECT_EQ(trace_->Info("text"), -1);
  EXPECT_TRUE(fs::is_empty(base_ / "elsewhere"));
}

TEST_F(Trace, ARingKeepsTheMostRecentBytes) {
  ASSERT_EQ(Start("-Fring A -M100"), 0);
  constexpr int kPrefixSize = 48;
  const std::string message = std::string(100 - kPrefixSize, 'a') + std::string(49, 'b');
  EXPECT_EQ(trace_->Info("%s", message.c_str()), 0);
  EXPECT_EQ(test::ReadFile(ProcessFolder() / "ring"),
            std::string(49, 'b').append("\n").append(50, 'a'));
}

TEST_F(Trace, ThreadsWriteWholeLinesThroughRotations) {
  ASSERT_EQ(Start("--name A --file t --rotate-file-count 3 --rotate-file-size 1000"), 0);
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([this] {
      for (int line = 0; line < 50; ++line) EXPECT_EQ(trace_->Info("line %d", line), 0);
    });
  }
  threads.clear();

  const auto whole_line = MatchesRegex(R"(\[I\])" + kStamp + R"(\[A\])" + kThread + " line [0-9]+");
  for (const char* name : {"t", "t.1", "t.2", "t.3"}) {
    std::istringstream file{test::ReadFile(ProcessFolder() / name)};
    EXPECT_LE(file.str().size(), 1000);
    for (std::string line; std::getline(file, line);) EXPECT_THAT(line, whole_line);
  }
}

}  // namespace
