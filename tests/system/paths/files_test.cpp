#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "system/paths/directory.h"
#include "system/paths/directory_iterator.h"
#include "system/paths/file_calls.h"
#include "system/paths/path.h"
#include "system/paths/path_text.h"
#include "tests/support/process.h"

namespace {

using test::ReadFile;
using test::WriteFile;
using Names = std::set<std::string>;

class PathFiles : public testing::Test {
 protected:
  ZORSysPath At(const char* name) const { return ZORSysPath{(dir / name).c_str()}; }

  // The names as the system knows them.
  static Names List(const ZORSysPath& folder, const char* pattern = "",
                    ZORSysPatternOptions options = {}, int* result = nullptr) {
    Names names;
    for (auto entry = folder.Begin(pattern, options, result); entry != folder.End(); ++entry) {
      ZORSysPath path;
      EXPECT_EQ(entry.GetCurrentPath(path), kOk);
      EXPECT_TRUE(path.Exists()) << path.Native();
      names.insert(path.GetName().Native());
    }
    return names;
  }

  test::TempDir dir;
  test::ScopedUnprivileged unprivileged{dir.path()};
};

TEST_F(PathFiles, MakesMissingParentsButNeverPassesAFileForAFolder) {
  EXPECT_EQ(At("a/b/../c/d").MakeDir(), kOk);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/c/d"));
  EXPECT_EQ(At("a").MakeDir(), kOk);
  WriteFile(dir / "file", "");
  EXPECT_EQ(At("file").MakeDir(), kAlreadyExists);
  EXPECT_TRUE(Failed(At("file/below").MakeDir()));
}

TEST_F(PathFiles, AnswersFromItsCacheUntilRefreshed) {
  WriteFile(dir / "file", "");
  const ZORSysPath file = At("file");
  EXPECT_TRUE(file.IsFile());
  unlink((dir / "file").c_str());
  EXPECT_TRUE(file.IsFile());
  EXPECT_FALSE(file.IsFile(true));
  EXPECT_FALSE(file.Exists());

  ASSERT_EQ(mknod((dir / "socket").c_str(), S_IFSOCK | 0600, 0), 0);
  EXPECT_TRUE(At("socket").Exists());
  EXPECT_FALSE(At("socket").IsFile() || At("socket").IsDirectory());
}

TEST_F(PathFiles, ChangesTimesModeAndName) {
  WriteFile(dir / "old", "content");
  const ZORSysPath file = At("old");
  EXPECT_TRUE(file.CanWrite() && file.Exists());
  EXPECT_EQ(file.SetTimes(2000, 1000), kOk);
  struct stat record;
  ASSERT_EQ(file.Stat(record), kOk);
  EXPECT_EQ(record.st_mtime, 2000);
  EXPECT_EQ(record.st_atime, 1000);
  EXPECT_EQ(file.Chmod(0400), kOk);
  EXPECT_TRUE(file.CanRead());
  EXPECT_FALSE(file.CanWrite());

  EXPECT_EQ(file.Move(ZORSysPath{"http://h/x"}), kFail);
  EXPECT_EQ(file.Move(At("new")), kOk);
  EXPECT_FALSE(file.Exists());
  EXPECT_EQ(ReadFile(dir / "new"), "content");
  EXPECT_EQ(file.Move(At("new")), kNotFound);
}

TEST_F(PathFiles, RemovesATreeWithoutFollowingLinks) {
  WriteFile(dir / "outside/kept", "kept");
  WriteFile(dir / "tree/deep/er/caf\xE9", "");
  ASSERT_EQ(mkfifo((dir / "tree/pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("nowhere", dir / "tree/dangling");
  for (const char* link : {"tree/deep/link", "link", "slashed"}) {
    std::filesystem::create_symlink(dir / "outside", dir / link);
  }
  for (const char* name : {"tree", "link", "slashed//"}) EXPECT_EQ(At(name).Remove(true), kOk);
  EXPECT_EQ(List(At("")), Names{"outside"});
  EXPECT_EQ(ReadFile(dir / "outside/kept"), "kept");
  EXPECT_EQ(At("tree").Remove(true), kFail);
}

TEST_F(PathFiles, ReportsWhatItCouldNotRemove) {
  WriteFile(dir / "tree/file", "");
  WriteFile(dir / "tree/sub/file", "");
  EXPECT_EQ(At("tree").Remove(), MakeResult(0x80074005));
  EXPECT_EQ(List(At("tree")), Names{"sub"});
  chmod((dir / "tree/sub").c_str(), 0500);
  EXPECT_EQ(At("tree").Remove(true), kAccessDenied);
  chmod((dir / "tree/sub").c_str(), 0700);
}

TEST_F(PathFiles, ListsByPattern) {
  for (const char* name : {"a.txt", "[a].txt", "B.TXT", ".hidden"}) WriteFile(dir / name, "");
  EXPECT_EQ(List(At("")), (Names{"a.txt", "[a].txt", "B.TXT", ".hidden"}));
  EXPECT_EQ(List(At(""), "*.TXT"), Names{"B.TXT"});
  EXPECT_EQ(List(At(""), "?.TXT", {.ignore_case = true}), (Names{"a.txt", "B.TXT"}));
  EXPECT_EQ(List(At(""), "[a].txt"), Names{"a.txt"});
  EXPECT_EQ(List(At(""), "[a].txt", {.literal_brackets = true}), Names{"[a].txt"});
}

TEST_F(PathFiles, EveryLoopEnds) {
  WriteFile(dir / "file", "");
  mkdir((dir / "empty").c_str(), 0700);
  mkdir((dir / "closed").c_str(), 0);
  const struct {
    const char *name, *pattern;
    HRESULT result;
  } cases[] = {{"empty", "", kFalse},
               {"", "*.none", kNotFound},
               {"file", "", kFail},
               {"gone", "", kFail},
               {"closed", "", kAccessDenied}};
  for (const auto& [name, pattern, expected] : cases) {
    int result = kOk;
    EXPECT_EQ(List(At(name), pattern, {}, &result), Names{});
    EXPECT_EQ(result, expected) << name;
  }
  rmdir((dir / "closed").c_str());
  int earlier_failure = kFail;
  EXPECT_EQ(List(At(""), "", {}, &earlier_failure), Names{});
}

TEST_F(PathFiles, ACopiedIteratorStartsOver) {
  for (const char* name : {"a", "b"}) WriteFile(dir / name, "");
  const ZORSysPath folder = At("");
  ZORSysDirectoryIterator entry = folder.Begin();
  ++entry;
  ZORSysDirectoryIterator copy = entry;
  EXPECT_TRUE(copy == folder.Begin());
  EXPECT_FALSE(copy == entry);
  EXPECT_TRUE(++copy == entry);
  EXPECT_EQ(entry.Next(), kNoMoreEntries);
  EXPECT_EQ(entry.Next(), kNoMoreEntries);
  EXPECT_EQ(ZORSysDirectoryIterator{}.Next(), kFail);
}

TEST_F(PathFiles, HandlesListTheDotEntriesToo) {
  WriteFile(dir / "file", "12345");
  const VEKUnicodeString folder{dir.path().c_str()};
  ZORSysDirectoryHandle* handle = nullptr;
  Names names;
  for (HRESULT read = ZORSysOpenDirectory(handle, folder, ""); read == kOk;
       read = ZORSysReadDirectory(handle)) {
    VEKUnicodeString name;
    struct stat record;
    ASSERT_EQ(ZORSysGetDirectoryEntryName(handle, name), kOk);
    ASSERT_EQ(ZORSysGetDirectoryEntryInfo(handle, record), kOk);
    names.insert(name.ToUTF8() + (S_ISDIR(record.st_mode) ? "/" : ""));
  }
  EXPECT_EQ(names, (Names{"./", "../", "file"}));
  EXPECT_EQ(ZORSysCloseDirectory(handle), kOk);

  EXPECT_EQ(ZORSysOpenDirectory(handle, "http://h", ""), kNotImplemented);
  for (const char* unusable : {"", "VEKDLN://x", "\1\2\\x"}) {
    EXPECT_EQ(ZORSysOpenDirectory(handle, unusable, ""), kInvalidArgument);
  }
  EXPECT_EQ(ZORSysCloseDirectory(handle), kFalse);
}

TEST_F(PathFiles, OpensFindsAndRemovesSingleFiles) {
  const VEKUnicodeString file{(dir / "file").c_str()};
  std::FILE* stream = nullptr;
  EXPECT_EQ(ZORSysOpenFile(file, "r", &stream), MakeResult(0x80030002));
  ASSERT_EQ(ZORSysOpenFile(file.ConvertToUCChar(), "w", &stream), kOk);
  EXPECT_EQ(ZORSysCloseFile(stream), kOk);
  EXPECT_EQ(ZORSysSetFileTimes(file, 1000, 2000), kOk);
  struct stat record;
  ASSERT_EQ(ZORSysStatPath(file, &record), kOk);
  EXPECT_EQ(record.st_mtime, 2000);

  setenv("VEKInstallPath", ("/nowhere::" + dir.path()).c_str(), 1);
  VEKUnicodeString found;
  EXPECT_EQ(ZORSysSearchInPathList("file", found), 1);
  EXPECT_EQ(found, file);
  EXPECT_EQ(ZORSysRemoveFile(file), kOk);
  EXPECT_EQ(ZORSysSearchInPathList("file", found), 0);
  EXPECT_EQ(ZORSysStatPath(file, &record), kNotFound);
  for (const char16_t* address : {u"http://h/x", u"https://"})
    EXPECT_EQ(ZORSysStatPath(address, &record), kServiceMissing)
        << VEKUnicodeString{address}.ToUTF8();
  EXPECT_EQ(ZORSysStatPath(u"http://", &record), kNotFound);
}

class PathCodePage : public PathFiles, public testing::WithParamInterface<const char*> {};

TEST_P(PathCodePage, EveryNameReachesItsFile) {
  setenv("LANG", GetParam(), 1);
  const bool latin1 = std::string{GetParam()}.ends_with("8859-1");
  ASSERT_EQ(At("é").MakeDir(), kOk);
  const std::string folder = dir / (latin1 ? "\xE9" : "é");
  const Names names = {"plain", "caf", "café", "caf\xE9", "日本"};
  for (const std::string& name : names) WriteFile(folder + '/' + name, "");
  EXPECT_EQ(List(At("é")), names);
  EXPECT_TRUE(At("é").Add("日本").IsFile());
  // As they come from the command line.
  for (const std::string& name : names) {
    const std::string bytes = folder + '/' + name;
    EXPECT_EQ(ZORSysPath{VEKUnicodeString{bytes.c_str()}}.Native(), bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(, PathCodePage, testing::Values("C", "C.UTF-8", "de_DE.ISO-8859-1"));

}  // namespace
