#include "setupbase/io/file_tree.h"

#include "tests/setupbase/scratch_test.h"
#include "tests/setupbase/thrown_text.h"

namespace ZORInsIO {
namespace {

using FileTree = test::ScratchTest;
using test::ReadFile;
using test::ThrownText;

TEST_F(FileTree, CopiesContentModesAndTimes) {
  Shell(R"(mkdir -p src/empty 'src/a b/back\slash'
           seq 50000 > 'src/a b/back\slash/"big"'
           echo run > src/tool; chmod 4750 src/tool; touch -d @1000000 src/tool
           ln -s tool src/to_file; ln -s 'a b' src/to_dir)");
  Copy("src/", "src2/copy");
  EXPECT_EQ(Shell("stat -c '%a %Y' src2/copy/to_file"), "750 1000000\n");
  EXPECT_EQ(Shell("diff -r src src2/copy; find src2 -type l"), "");
}

TEST_F(FileTree, CopyMergesAndKeepsTheModeOfExistingFiles) {
  Shell(
      "mkdir src dst; echo new > src/a; echo longer and old > dst/a; chmod 600 dst/a; touch dst/b");
  Copy("src", "dst");
  Copy("src/a", "dst/new/folder/c");
  EXPECT_EQ(Listing("dst"), "a b new new/folder new/folder/c ");
  EXPECT_EQ(ReadFile("dst/a"), "new\n");
  EXPECT_EQ(ModeOf("dst/a"), 0600);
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
    EXPECT_EQ(ThrownText(Copy, source, target),
              std::string{"Cannot copy "} + culprit + " to itself.\n");
  }
  EXPECT_EQ(Listing("src"), "f ");
  EXPECT_EQ(ReadFile("src/f"), "text\n");
}

TEST_F(FileTree, CopyReportsWhatItCannotReadOrWrite) {
  Shell("mkdir closed; seq 1000 > file; touch secret; chmod 0 closed secret; ln -s no dangling");
  EXPECT_EQ(ThrownText(Copy, "", ""), "Copy - empty source path\n");
  EXPECT_EQ(ThrownText(Copy, "file", ""), "Copy - empty destination path\n");
  EXPECT_EQ(ThrownText(Copy, "dangling", "x"),
            "Cannot stat dangling - No such file or directory\n");
  EXPECT_EQ(ThrownText(Copy, "closed", "x"), "Cannot read closed - Permission denied\n");
  EXPECT_EQ(ThrownText(Copy, "secret", "x"), "Cannot read secret - Permission denied\n");
  EXPECT_EQ(ThrownText(Copy, "file", "secret"), "Cannot write into secret - Permission denied\n");
  EXPECT_NE(access("x", F_OK), 0);
  const std::string after_short_write = [] {
    const test::ScopedFileSizeLimit limit{100};
    return ThrownText(Copy, "file", "x");
  }();
  EXPECT_EQ(after_short_write, "Cannot write into x - File too large\n");
}

TEST_F(FileTree, DeleteNeverLeavesTheTree) {
  Shell(R"(mkdir -p outside 'tree/..\outside' tree/a/b
           touch outside/f 'tree/..\outside/f' tree/a/b/f
           ln -s ../outside tree/link; ln -s outside link; ln -s nowhere dangling)");
  for (const char* path : {"tree", "link/", "dangling", "missing", "outside/f/x"}) Delete(path);
  EXPECT_EQ(Listing(), "outside outside/f ");
}

TEST_F(FileTree, DeleteReportsWhatStays) {
  Shell("mkdir fixed closed; touch fixed/f closed/f; chmod 555 fixed; chmod 0 closed");
  EXPECT_EQ(ThrownText(Delete, ""), "Delete - empty path\n");
  EXPECT_EQ(ThrownText(Delete, "fixed"), "unlink - fixed/f - Permission denied\n");
  EXPECT_EQ(ThrownText(Delete, "closed/f"), "lstat - closed/f - Permission denied\n");
  EXPECT_EQ(ThrownText(Delete, "closed"), "rmdir - closed - Directory not empty\n");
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
