#include "setupbase/io/whole_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "tests/setupbase/scratch_test.h"
#include "tests/setupbase/thrown_text.h"

namespace ZORInsIO {
namespace {

using WholeFile = test::ScratchTest;
using test::ReadFile;

TEST_F(WholeFile, IsReadToItsEndOrNotAtAll) {
  const std::string content = Shell("seq 50000 | tee file");
  EXPECT_EQ(ReadWholeFile("file"), content);
  EXPECT_EQ(ReadWholeFile("."), std::nullopt);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(ReadWholeFile("/dev/zero"), std::nullopt);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(WholeFile, PipeIsReadWithoutWaitingForAWriter) {
  constexpr unsigned kBoundSeconds = 30;  // Waiting for a writer would block; the alarm ends it.
  alarm(kBoundSeconds);
  Shell("mkfifo unwritten");
  EXPECT_EQ(ReadWholeFile("unwritten"), "");
  alarm(0);
}

TEST_F(WholeFile, DescriptorClosesWhatItReplacesAndIsNotInherited) {
  Shell("printf abc > file");
  FileDescriptor file = FileDescriptor::Open("file", O_RDONLY);
  const int first = file.Get();
  EXPECT_EQ(fcntl(first, F_GETFD), FD_CLOEXEC);
  file = FileDescriptor::Open("file", O_RDONLY);
  EXPECT_EQ(fcntl(first, F_GETFD), -1);
  char bytes[2];
  for (const int expected : {2, 1, 0}) EXPECT_EQ(file.ReadFully(bytes, sizeof bytes), expected);
}

TEST_F(WholeFile, ReplacementKeepsTheModeAndReplacesLinksAndLeftovers) {
  Shell(
      "echo old > file; chmod 640 file; touch victim; ln -s victim link; ln -s victim .file.tmp;"
      "touch script; chmod 755 script");
  ASSERT_TRUE(ReplaceFile("file", "new"));
  ASSERT_TRUE(ReplaceFile("link", "new"));
  ASSERT_TRUE(ReplaceFile("public", ""));
  ASSERT_TRUE(ReplaceFile("private", "", 0600));
  ASSERT_TRUE(ReplaceFile("script", "", 0600));  // A password closes what it replaces.
  EXPECT_EQ(ReadFile("file"), "new");
  EXPECT_EQ(ReadFile("link"), "new");
  EXPECT_EQ(Shell("stat -c %a:%F file public private link script"),
            "640:regular file\n644:regular empty file\n600:regular empty file\n644:regular file\n"
            "700:regular empty file\n");
  EXPECT_EQ(ReadFile("victim"), "");
  EXPECT_EQ(Listing(), "file link private public script victim ");
  EXPECT_TRUE(ReplaceFile(std::string(255, 'n'), ""));
}

TEST_F(WholeFile, ReplacementRefusesAPipeWithoutWaitingForAReader) {
  Shell("mkfifo pipe; mkdir folder");
  EXPECT_FALSE(ReplaceFile("pipe", "text"));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(ReplaceFile("folder", "text"));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(Shell("stat -c %F pipe"), "fifo\n");
}

TEST(WholeFileAsRoot, ReplacementKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "Only root can give a file away";
  const test::TempDir folder;
  test::WriteFile(folder / "file", "old");
  ASSERT_EQ(chown((folder / "file").c_str(), 12, 34), 0);
  ASSERT_TRUE(ReplaceFile(folder / "file", "new"));
  EXPECT_EQ(test::RunCommand("stat -c %u:%g " + folder / "file").output, "12:34\n");
  // But not to a password.
  ASSERT_TRUE(ReplaceFile(folder / "file", "secret", 0600));
  EXPECT_EQ(test::RunCommand("stat -c %u:%a " + folder / "file").output, "0:600\n");
}

TEST_F(WholeFile, FullDiskLeavesTheFormerContentAndNothingElse) {
  Shell("printf old > file");
  {
    const test::ScopedFileSizeLimit limit{4};
    EXPECT_FALSE(ReplaceFile("file", "too long"));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_FALSE(RewriteFileInPlace("file", "too long", "temporary"));
  }
  EXPECT_EQ(ReadFile("file"), "old");
  EXPECT_EQ(Listing(), "file ");
}

// Makes a disk of `size` bytes on `folder`, which only this process sees, its working folder.
bool EnterSmallDisk(const std::string& folder, std::size_t size) {
  const std::string user = std::to_string(geteuid());
  const std::string group = std::to_string(getegid());
  const std::string options = "size=" + std::to_string(size);
  return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
         FileDescriptor::Open("/proc/self/setgroups", O_WRONLY).WriteAll("deny") &&
         FileDescriptor::Open("/proc/self/uid_map", O_WRONLY).WriteAll("0 " + user + " 1") &&
         FileDescriptor::Open("/proc/self/gid_map", O_WRONLY).WriteAll("0 " + group + " 1") &&
         mount("none", folder.c_str(), "tmpfs", 0, options.c_str()) == 0 &&
         chdir(folder.c_str()) == 0;
}

TEST(WholeFileOnASmallDisk, RewriteWithRoomForOneCopyOnlyCutsNothing) {
  if (test::RunCommand("unshare -rm mount -t tmpfs none /tmp 2>&1").exit_code != 0) {
    GTEST_SKIP() << "No private mounts here";
  }
  const test::TempDir folder;
  const std::size_t page = getpagesize();
  const std::string content(3 * page, 'x');
  // A new user namespace needs a process with one thread: a fresh one, not a fork of this one,
  // which under the thread sanitizer gains a helper thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto cuts_nothing = [&] {
    return EnterSmallDisk(folder.path(), 5 * page) && ReplaceFile("file", "old") &&
           !RewriteFileInPlace("file", content, "temporary") && ReadFile("file") == "old" &&
           !Exists("temporary") && RewriteFileInPlace("new", content, "temporary") &&
           ReadFile("new") == content;
  };
  EXPECT_EXIT(std::_Exit(cuts_nothing() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(WholeFile, RewriteKeepsTheInodeAndFollowsNoPlantedLink) {
  Shell("echo old > file; chmod 440 file; ln file hard; touch victim; ln -s victim temporary");
  ASSERT_TRUE(RewriteFileInPlace("file", "new", "temporary"));
  EXPECT_EQ(ReadFile("hard"), "new");
  EXPECT_EQ(ModeOf("file"), 0440);
  EXPECT_EQ(ReadFile("victim"), "");
  EXPECT_EQ(Listing(), "file hard victim ");
}

TEST_F(WholeFile, RewriteNeedsOnlyTheRightToWriteAndPassesOverAStrangersLeftover) {
  if (getuid() != 0) GTEST_SKIP() << "Only root can hand files to another owner";
  Shell("printf old > file; chmod 666 file; printf stale > temporary");
  const uid_t unprivileged = geteuid();
  constexpr uid_t kStranger = 12;
  ASSERT_EQ(seteuid(0), 0);
  const bool handed =
      chown("file", kStranger, kStranger) == 0 && chown("temporary", kStranger, kStranger) == 0;
  ASSERT_EQ(seteuid(unprivileged), 0);
  ASSERT_TRUE(handed);
  for (const char* content : {"new", "newer"}) {
    FinishInterruptedRewrite("file", "temporary");
    ASSERT_TRUE(RewriteFileInPlace("file", content, "temporary"));
    EXPECT_EQ(ReadFile("file"), content);
  }
  EXPECT_EQ(StatusOf("file").st_uid, kStranger);
  EXPECT_EQ(Listing(), "file ");
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_EQ(chown("file", unprivileged, unprivileged), 0);
  ASSERT_EQ(seteuid(unprivileged), 0);
}

TEST_F(WholeFile, RewrittenFileIsModifiedNow) {
  Shell("echo old > file; touch -d @1000000000.5 file; touch stamp");
  ASSERT_TRUE(RewriteFileInPlace("file", "new", "temporary"));
  EXPECT_GE(ModificationTime("file"), ModificationTime("stamp"));
  Shell("touch -d @1000000000.5 file; printf newer > temporary; touch stamp");
  FinishInterruptedRewrite("file", "temporary");
  EXPECT_GE(ModificationTime("file"), ModificationTime("stamp"));
}

TEST_F(WholeFile, FinishesOnlyARewriteThatWasCutShort) {
  const struct {
    const char* left;
    const char* expected;
  } cases[] = {{"printf '' > file; printf whole > temporary", "whole"},
               {"printf wh > file; printf whole > temporary", "whole"},
               {"printf edited > file; printf whole > temporary", "edited"},
               {"printf '' > file; printf secret > other; ln -s other temporary", ""}};
  for (const auto& [left, expected] : cases) {
    Shell(std::string{"rm -f temporary; "} + left);
    FinishInterruptedRewrite("file", "temporary");
    EXPECT_EQ(ReadFile("file"), expected) << left;
  }
}

TEST_F(WholeFile, RewriteNeverWritesIntoAPipe) {
  constexpr unsigned kBoundSeconds = 30;  // A write into the pipe would block; the alarm ends it.
  alarm(kBoundSeconds);
  Shell("mkfifo pipe");
  const FileDescriptor reader = FileDescriptor::Open("pipe", O_RDONLY | O_NONBLOCK);
  EXPECT_EQ(test::ThrownText(RewriteFileInPlace, "pipe", "new", "temporary", DEFFILEMODE, nullptr),
            "Cannot write into pipe: it is a named pipe.\n");
  alarm(0);
}

TEST_F(WholeFile, FailedRewriteLeavesAPrivateWholeCopy) {
  Shell("mkdir folder");
  EXPECT_EQ(
      test::ThrownText(RewriteFileInPlace, "folder", "new", "temporary", DEFFILEMODE, nullptr),
      "Cannot write into folder - Is a directory\n");
  EXPECT_EQ(ReadFile("temporary"), "new");
  EXPECT_EQ(ModeOf("temporary"), 0600);
}

}  // namespace
}  // namespace ZORInsIO
