#include "setupbase/io/file_tree.h"

#include <gmock/gmock.h>
#include <sys/resource.h>

#include "tests/setupbase/scratch_test.h"
#include "tests/setupbase/thrown_text.h"

namespace ZORInsIO {
namespace {

using FileTree = test::ScratchTest;
using test::ReadFile;
using test::ThrownText;

constexpr auto CopyOrThrow = static_cast<void (*)(const std::string&, const std::string&)>(Copy);

// Leaves out what the copy may not open, and remembers it.
struct SkippingWatch : CopyWatch {
  void Skipped(const std::string& entry, const char* kind) override {
    skipped += entry + " is " + kind + "; ";
  }
  std::string skipped;
};

TEST_F(FileTree, CopiesContentModesAndTimes) {
  Shell(R"(mkdir -p src/empty 'src/a b/back\slash'
           seq 50000 > 'src/a b/back\slash/"big"'
           echo run > src/tool; chmod 4750 src/tool; touch -d @1000000 src/tool
           ln -s tool src/to_file; ln -s 'a b' src/to_dir)");
  Copy("src/", "src2/copy");
  EXPECT_EQ(Shell("stat -c '%a %Y' src2/copy/to_file"), "750 1000000\n");
  EXPECT_EQ(Shell("diff -r src src2/copy; find src2 -type l"), "");
}

TEST_F(FileTree, CopyMergesAndGivesEachFileTheSourcesMode) {
  Shell(R"(mkdir src dst outside; echo new > src/a; echo key > src/key; chmod 600 src/key
           echo run > src/run; chmod 755 src/run; echo longer and old > dst/a; chmod 400 dst/a
           touch dst/b dst/key dst/run outside/victim; ln -s ../outside/victim dst/link
           echo linked > src/link)");
  Copy("src", "dst");
  Copy("src/a", "dst/new/folder/c");
  EXPECT_EQ(Listing("dst"), "a b key link new new/folder new/folder/c run ");
  EXPECT_EQ(ReadFile("dst/a"), "new\n");
  EXPECT_EQ(Shell("cd dst; stat -c '%n %a %F' a key run link"),
            "a 644 regular file\nkey 600 regular file\nrun 755 regular file\n"
            "link 644 regular file\n");
  EXPECT_EQ(ReadFile("outside/victim"), "");
}

TEST_F(FileTree, CopyGivesNewFoldersTheirModeWhateverTheUmask) {
  Shell("mkdir -p src/sub; echo x > src/sub/f; chmod 640 src/sub/f; chmod 700 src/sub");
  for (const mode_t mask : {0077, 0027}) {
    umask(mask);
    Copy("src", "dst/deep");
    EXPECT_EQ(Shell("stat -c '%n %a' dst dst/deep dst/deep/sub dst/deep/sub/f"),
              "dst 755\ndst/deep 755\ndst/deep/sub 755\ndst/deep/sub/f 640\n")
        << std::oct << mask;
    Shell("rm -r dst");
  }
}

TEST_F(FileTree, CopyNeverOpensPipesDevicesOrSockets) {
  // Opening a pipe that nobody writes would block: the alarm ends the test instead.
  constexpr unsigned kBoundSeconds = 30;
  alarm(kBoundSeconds);
  Shell(R"(mkdir -p tree/sub; mkfifo pipe tree/sub/pipe; echo kept > tree/sub/f
           python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("tree/socket")'
           ln -s /dev/null tree/device; echo text > file; mkdir dst; mkfifo dst/pipe)");
  const struct {
    const char *source, *target, *thrown;
  } refusals[] = {{"pipe", "x", "Cannot copy pipe: it is a named pipe.\n"},
                  {"/dev/zero", "x", "Cannot copy /dev/zero: it is a device.\n"},
                  {"file", "dst/pipe", "Cannot write into dst/pipe: it is a named pipe.\n"}};
  for (const auto& [source, target, thrown] : refusals) {
    EXPECT_EQ(ThrownText(CopyOrThrow, source, target), thrown) << source;
  }
  EXPECT_THAT(ThrownText(CopyOrThrow, "tree", "refused"), testing::EndsWith(".\n"));

  SkippingWatch watch;
  EXPECT_TRUE(Copy("tree", "copy", watch));
  EXPECT_EQ(Listing("copy"), "sub sub/f ");
  for (const char* skipped : {"tree/sub/pipe is a named pipe; ", "tree/socket is a socket; ",
                              "tree/device is a device; "}) {
    EXPECT_THAT(watch.skipped, testing::HasSubstr(skipped));
  }
  alarm(0);
}

TEST_F(FileTree, CopyGoesDeeperThanItMayOpenFolders) {
  Shell("python3 -c \"import os; os.makedirs('/'.join(['src'] + ['d'] * 300))\"; touch src/d/f");
  rlimit former;
  getrlimit(RLIMIT_NOFILE, &former);
  const rlimit few{32, former.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  EXPECT_NO_THROW(Copy("src", "copy"));
  setrlimit(RLIMIT_NOFILE, &former);
  EXPECT_EQ(Shell("diff -r src copy && find copy -type d | wc -l"), "301\n");
}

TEST_F(FileTree, CopyKeepsHoles) {
  Shell(
      "truncate -s 64M sparse; printf middle | dd of=sparse bs=1 seek=30000000 conv=notrunc "
      "status=none");
  Copy("sparse", "copy");
  EXPECT_EQ(Shell("cmp sparse copy && stat -c %s copy"), "67108864\n");
  EXPECT_LT(StatusOf("copy").st_blocks * 512, 1 << 20);
}

TEST_F(FileTree, CopyRefusesToFeedOnItself) {
  Shell(
      "mkdir src up up/sub one two into dst; echo text > src/f; ln src/f hard; ln -s src alias\n"
      "ln -s ../.. up/sub/link; ln -s ../two one/link; ln -s ../one two/link\n"
      "ln -s ../dst into/link");
  const struct {
    const char *source, *target, *culprit;
  } cases[] = {{"src/f", "hard", "src/f"},       {"src", "src/", "src"},
               {"src", "alias/new/deep", "src"}, {"up", "out", "up/sub/link"},
               {"one", "out", "one/link/link"},  {"into", "dst", "into/link"}};
  for (const auto& [source, target, culprit] : cases) {
    EXPECT_EQ(ThrownText(CopyOrThrow, source, target),
              std::string{"Cannot copy "} + culprit + " to itself.\n");
  }
  EXPECT_EQ(Listing("src"), "f ");
  EXPECT_EQ(ReadFile("src/f"), "text\n");
}

TEST_F(FileTree, CopyReportsWhatItCannotReadOrWrite) {
  Shell("mkdir closed; seq 1000 > file; touch secret; chmod 0 closed secret; ln -s no dangling");
  EXPECT_EQ(ThrownText(CopyOrThrow, "", ""), "Copy - empty source path\n");
  EXPECT_EQ(ThrownText(CopyOrThrow, "file", ""), "Copy - empty destination path\n");
  EXPECT_EQ(ThrownText(CopyOrThrow, "dangling", "x"),
            "Cannot stat dangling - No such file or directory\n");
  EXPECT_EQ(ThrownText(CopyOrThrow, "closed", "x"), "Cannot read closed - Permission denied\n");
  EXPECT_EQ(ThrownText(CopyOrThrow, "secret", "x"), "Cannot read secret - Permission denied\n");
  EXPECT_EQ(ThrownText(CopyOrThrow, "file", "closed/x"),
            "Cannot write into closed/x - Permission denied\n");
  EXPECT_NE(access("x", F_OK), 0);
  const std::string after_short_write = [] {
    const test::ScopedFileSizeLimit limit{100};
    return ThrownText(CopyOrThrow, "file", "x");
  }();
  EXPECT_EQ(after_short_write, "Cannot write into x - File too large\n");
  EXPECT_EQ(Listing(), "closed dangling file secret ");
}

TEST_F(FileTree, DeleteNeverLeavesTheTree) {
  Shell(R"(mkdir -p outside 'tree/..\outside' tree/a/b
           touch outside/f 'tree/..\outside/f' tree/a/b/f
           ln -s ../outside tree/link; ln -s outside link; ln -s nowhere dangling)");
  for (const char* path : {"tree", "link/", "dangling", "missing", "outside/f/x"}) Delete(path);
  EXPECT_EQ(Listing(), "outside outside/f ");
}

TEST_F(FileTree, DeleteRefusesDotsAndASlashAfterAFile) {
  Shell("mkdir -p tree/sub outside; touch tree/file outside/f; ln -s ../outside tree/link");
  const struct {
    const char *path, *thrown;
  } cases[] = {{"tree/link/.", "Delete - tree/link/. ends with \".\" or holds \"..\".\n"},
               {"tree/link/./", "Delete - tree/link/./ ends with \".\" or holds \"..\".\n"},
               {"tree/sub/..", "Delete - tree/sub/.. ends with \".\" or holds \"..\".\n"},
               {"tree/../tree", "Delete - tree/../tree ends with \".\" or holds \"..\".\n"},
               {"tree/file/", "Delete - tree/file/ - Not a directory\n"}};
  for (const auto& [path, thrown] : cases) EXPECT_EQ(ThrownText(Delete, path), thrown);
  EXPECT_EQ(Listing(), "outside outside/f tree tree/file tree/link tree/sub ");
  Delete("./tree/./sub");
  EXPECT_EQ(Listing("tree"), "file link ");
}

TEST_F(FileTree, DeleteReportsWhatStays) {
  Shell("mkdir fixed closed; touch fixed/f closed/f; chmod 555 fixed; chmod 0 closed");
  EXPECT_EQ(ThrownText(Delete, ""), "Delete - empty path\n");
  EXPECT_EQ(ThrownText(Delete, "fixed"), "unlink - fixed/f - Permission denied\n");
  EXPECT_EQ(ThrownText(Delete, "closed/f"), "lstat - closed/f - Permission denied\n");
  EXPECT_EQ(ThrownText(Delete, "closed"), "opendir - closed - Permission denied\n");
}

TEST_F(FileTree, PrunesOnlyEmptyFoldersOfTheTree) {
  Shell(R"(mkdir -p outside/e hollow/a/b tree/a/b tree/a/c tree/d 'tree/..\outside' linked/e
           touch tree/a/b/f file; ln -s ../../outside tree/d/link; ln -s linked link)");
  for (const char* gone : {"hollow", "missing"}) EXPECT_TRUE(RemoveEmptyDirectories(gone)) << gone;
  for (const char* kept : {"tree", "link/", "file", ""}) {
    EXPECT_FALSE(RemoveEmptyDirectories(kept)) << kept;
  }
  EXPECT_EQ(
      Listing(),
      "file link linked outside outside/e tree tree/a tree/a/b tree/a/b/f tree/d tree/d/link ");
}

}  // namespace
}  // namespace ZORInsIO
