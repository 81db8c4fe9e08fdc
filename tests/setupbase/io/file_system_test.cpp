#include "setupbase/io/file_system.h"

#include <map>

#include "setupbase/io/find_file.h"
#include "tests/setupbase/scratch_test.h"
#include "tests/setupbase/thrown_text.h"

namespace ZORInsIO {
namespace {

using test::ThrownText;

class FileSystem : public test::ScratchTest {
 protected:
  FileSystem() {
    Shell(
        "mkdir dir; printf abc > file; mkfifo pipe\n"
        "ln -s dir to_dir; ln -s file to_file; ln -s nowhere dangling");
  }
};

using Types = std::map<std::string, std::uint32_t>;

Types List(const std::string& folder, BitMask<Type> mask) {
  Types types;
  for (FindFile entry{folder, mask}; !entry.End(); entry.Next()) {
    types[entry.GetPath()] = entry.GetType().GetBits();
  }
  return types;
}

TEST_F(FileSystem, ListsEntriesByType) {
  EXPECT_EQ(List(".//", Type::Directory), (Types{{"./dir", 1}, {"./to_dir", 5}}));
  EXPECT_EQ(List(".", Type::File),
            (Types{{"./file", 2}, {"./pipe", 2}, {"./to_file", 6}, {"./dangling", 6}}));
  EXPECT_EQ(List(".", Type::Link), (Types{{"./to_dir", 5}, {"./to_file", 6}, {"./dangling", 6}}));
  for (const char* empty : {"dir", "file", "missing"}) {
    EXPECT_TRUE(FindFile::IsDirectoryEmpty(empty)) << empty;
  }
  EXPECT_FALSE(FindFile::IsDirectoryEmpty("."));
  // Its one name fills more of a read than "." and "..".
  Shell("mkdir long; touch long/" + std::string(255, 'n'));
  EXPECT_FALSE(FindFile::IsDirectoryEmpty("long"));
}

TEST_F(FileSystem, ListingSkipsEntriesThatVanish) {
  Shell("touch dir/a dir/b dir/c");
  FindFile entry{"dir", kAnyType};
  Shell("rm dir/*");
  entry.Next();
  EXPECT_TRUE(entry.End());
}

TEST_F(FileSystem, QueriesFollowLinks) {
  EXPECT_FALSE(Exists("dangling"));
  EXPECT_FALSE(Exists(""));
  EXPECT_TRUE(IsFile("dangling"));
  EXPECT_TRUE(IsDirectory("to_dir"));
  EXPECT_EQ(GetFileSize("to_file"), 3);
  SetTime("to_file", 1000, 2000);
  EXPECT_EQ(Shell("stat -c '%X %Y' file"), "1000 2000\n");
  EXPECT_EQ(GetTime("to_file").accessTime, 1000);
  EXPECT_EQ(GetTime("to_file").modificationTime, 2000);
}

TEST_F(FileSystem, FailuresNameTheOperationThePathAndTheReason) {
  const std::string missing = " - No such file or directory\n";
  EXPECT_EQ(ThrownText(IsFile, ""), "GetType - empty path\n");
  EXPECT_EQ(ThrownText(IsDirectory, "x"), "lstat - x" + missing);
  EXPECT_EQ(ThrownText(GetFileSize, "dangling"), "GetFileSize - dangling does not exist.\n");
  EXPECT_EQ(ThrownText(GetFileSize, "to_dir"), "GetFileSize - to_dir is not a file.\n");
  EXPECT_EQ(ThrownText(GetTime, "x"), "GetTime - x" + missing);
  EXPECT_EQ(ThrownText(SetTime, "x", 1, 1), "SetTime - x" + missing);
  EXPECT_EQ(ThrownText(Chmod, "x", 644), "Chmod - x" + missing);
  EXPECT_EQ(ThrownText(Rename, "", ""), "Rename - empty source path\n");
  EXPECT_EQ(ThrownText(Rename, "x", ""), "Rename - empty destination path\n");
  EXPECT_EQ(ThrownText(Rename, "x", "y"), "rename - x to y" + missing);
  EXPECT_EQ(ThrownText(DeleteFile, "x"), "unlink - x" + missing);
  EXPECT_EQ(ThrownText(CreateDir, "''"), "CreateDir - empty path\n");
  EXPECT_EQ(ThrownText(CreateDir, "file/"), "CreateDir - file is not a directory.\n");
  EXPECT_EQ(ThrownText(CreateDir, "dangling"), "CreateDir - dangling is not a directory.\n");
  EXPECT_EQ(ThrownText(CreateDir, "file/a/."), "mkdir - file/a/. - Not a directory\n");
  EXPECT_EQ(ThrownText(FindFile::IsDirectoryEmpty, ""), "FindFirstFile - Path is empty\n");
}

TEST_F(FileSystem, ModesAreWrittenInDecimalDigits) {
  Chmod("file", 4755);
  EXPECT_FALSE(SetReadOnly("file", false));
  EXPECT_EQ(ModeOf("file"), 04755);
  EXPECT_TRUE(SetReadOnly("file", true));
  EXPECT_EQ(ModeOf("file"), 0555);
  EXPECT_FALSE(SetReadOnly("file", true));
  EXPECT_TRUE(SetReadOnly("file", false));
  EXPECT_EQ(ModeOf("file"), 0755);
  EXPECT_FALSE(SetReadOnly("missing", true));
}

TEST_F(FileSystem, CreatesFoldersWithTheirParents) {
  ASSERT_EQ(chdir("dir"), 0);
  EXPECT_TRUE(CreateDir("single"));
  EXPECT_FALSE(CreateDir("single"));
  EXPECT_TRUE(CreateDir(R"(a\b/c/)"));
  EXPECT_TRUE(CreateDir("a/b/d/e"));
  CreateDir("dot/ted/.");
  EXPECT_TRUE(CreateDirVerbatim(R"(x\y)"));
  EXPECT_EQ(Listing(), R"(a a/b a/b/c a/b/d a/b/d/e dot dot/ted single x\y )");
  EXPECT_EQ(ModeOf("a/b"), 0755);
}

TEST_F(FileSystem, MeasuresFreeSpaceAtTheNearestAncestor) {
  EXPECT_GT(GetFreeSpaceOnDisk("dir/not/yet"), 0);
  EXPECT_EQ(GetFreeSpaceOnDisk("not/yet"), 0);
}

}  // namespace
}  // namespace ZORInsIO
