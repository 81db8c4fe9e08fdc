#include "system/paths/path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "system/strings/ascii_string.h"

namespace {

TEST(Path, ClassifiesAndChecksItsText) {
  const std::string longest(1024, 'a');
  const struct {
    std::string given;
    HRESULT result;
    std::string text;
    unsigned flags;
  } cases[] = {{"/a/b/", kOk, "/a/b", ZORSysPath::kAbsolute},
               {"/a/../b//", kOk, "/a/../b/", ZORSysPath::kAbsolute},
               {"/", kOk, "/", ZORSysPath::kAbsolute},
               {"a", kOk, "a", ZORSysPath::kRelative},
               {"ftp://é", kOk, "ftp://é", ZORSysPath::kRelative},
               {"http://h/", kOk, "http://h", ZORSysPath::kHttp},
               {"https://" + longest, kOk, "https://" + longest, ZORSysPath::kHttps},
               {"\1\2\\x", kOk, "\1\2\\x", ZORSysPath::kMarked},
               {longest, kOk, longest, ZORSysPath::kRelative},
               {longest + "a", kPathTooLong, "", ZORSysPath::kInvalid},
               {"", kInvalidArgument, "", ZORSysPath::kInvalid},
               {"a\xC0\xAF", kInvalidArgument, "", ZORSysPath::kInvalid},
               {"http://", kFail, "", ZORSysPath::kInvalid},
               {"http://h/x~y", kFail, "", ZORSysPath::kInvalid},
               {"VEKDLN://x", kOk, "", ZORSysPath::kInvalid}};
  for (const auto& [given, result, text, flags] : cases) {
    SCOPED_TRACE(given);
    ZORSysPath path{"/earlier"};
    EXPECT_EQ(path.Set(given.c_str()), result);
    EXPECT_EQ(path.Utf8(), text);
    EXPECT_EQ(path.GetFlags(), flags);
  }
  EXPECT_EQ(ZORSysPath{}.Set(VEKUnicodeString{}), kFail);
  EXPECT_EQ(ZORSysPath{}.Set(VEKUnicodeString::FromUTF16({u"/a\0b", 4})), kInvalidArgument);
}

TEST(Path, ComparesWithoutRegardToAsciiCase) {
  EXPECT_TRUE(ZORSysPath{"/A/b"} == ZORSysPath{"/a/B"});
  EXPECT_TRUE(u"/a/b/" == ZORSysPath{"/A/b"});
  EXPECT_TRUE(ZORSysPath{"/A/b"} == VEKString{"/a/b"});
  EXPECT_FALSE(ZORSysPath{"/É"} == "/é");
  EXPECT_FALSE(ZORSysPath{} == "");
}

TEST(Path, AppendsComponents) {
  const struct {
    const char *path, *component, *expected;
  } cases[] = {{"/a", "/c/", "/a/c"}, {"/", "c", "/c"},      {"/a", ".", "/a"},
               {"/a", "..", "/a/.."}, {"/a", nullptr, "/a"}, {"http://h", "", "http://h/"}};
  for (const auto& [start, component, expected] : cases) {
    ZORSysPath path{start};
    EXPECT_EQ(path.Append(component), kOk);
    EXPECT_EQ(path.Utf8(), expected);
  }
  ZORSysPath path{"a/b"};
  EXPECT_EQ(path.Add(path).Utf8(), "a/b/a/b");
  EXPECT_EQ(ZORSysPath{}.Append("a"), kFail);
}

TEST(Path, ChainStopsAtTheFirstFailure) {
  ZORSysPath path{"/a"};
  int result = kOk;
  path.Add("b.x", &result).Add("\xFF\xFF", &result).Add("c", &result).RemExtension(&result);
  EXPECT_EQ(result, kInvalidArgument);
  EXPECT_EQ(path.Utf8(), "/a/b.x");
}

TEST(Path, RefusesToGrowBeyondItsLimit) {
  ZORSysPath path{"/a"};
  const std::string component(1023, 'x');
  for (int i = 0; i < 63; ++i) ASSERT_EQ(path.Append(component.c_str()), kOk);
  EXPECT_EQ(path.Append(component.c_str()), kPathTooLong);
  EXPECT_EQ(path.AddExtension(component.c_str()), kPathTooLong);
  EXPECT_EQ(path.Utf8().size(), 2 + 63 * 1024);
}

TEST(Path, AddsAndRemovesExtensions) {
  const struct {
    const char *path, *expected;  // Null for a refusal.
  } cases[] = {{"/d/a.b.c", "/d/a.b"}, {"/d/a.", "/d/a"},  {"/d/é.é", "/d/é"}, {"/d/.rc", nullptr},
               {"/d.x/a", nullptr},    {"/d/..", nullptr}, {".", nullptr},     {"/", nullptr}};
  for (const auto& [start, expected] : cases) {
    ZORSysPath path{start};
    int result = kOk;
    EXPECT_EQ(path.RemExtension(&result).Utf8(), expected ? expected : start);
    EXPECT_EQ(result, expected ? kOk : kFail) << start;
  }
  ZORSysPath path{"/d/x"};
  path.AppendSuffix("1");
  path.AddExtension("tar");
  path.AddExtension(u".gz");
  EXPECT_EQ(path.Utf8(), "/d/x1.tar.gz");
  EXPECT_EQ(path.RemExtension("z"), kFail);
  EXPECT_EQ(path.RemExtension("tar.gz"), kOk);
  EXPECT_EQ(path.Utf8(), "/d/x1");
  EXPECT_EQ(ZORSysPath{"/"}.AddExtension("x"), kFail);
}

TEST(Path, SplitsOffItsLastComponent) {
  const struct {
    const char *path, *parent, *name;
  } cases[] = {{"/a/b", "/a", "b"},
               {"/a", "/", "a"},
               {"a/b//", "a", "b"},
               {"a", "", "a"},
               {"/", "", "/"},
               {"http://h/x", "http://h", "x"},
               {"http://h", "", "http://h"}};
  for (const auto& [text, parent, name] : cases) {
    const ZORSysPath path{text};
    int result = kOk;
    EXPECT_EQ(path.GetParent(&result).Utf8(), parent);
    EXPECT_EQ(result, *parent ? kOk : kFalse) << text;
    EXPECT_EQ(path.GetName().Utf8(), name);
  }
}

TEST(Path, SplitsAFileName) {
  const ZORSysPath path{"/a/b/x.tar.gz"};
  ZORSysPath grandparent;
  VEKString parent, stem, extension, name;
  ASSERT_EQ(path.Split(grandparent, parent, stem, extension), kOk);
  EXPECT_EQ(grandparent.Utf8(), "/a");
  EXPECT_EQ(parent + "|" + stem + "|" + extension, "b|x|gz");
  EXPECT_EQ(path.GetFileName(name), kOk);
  EXPECT_EQ(name, "x.tar.gz");
  for (const char* without : {".profile", "a.", "a.b/c"}) {
    EXPECT_EQ(ZORSysPath{without}.GetFileName(name), kFail) << without;
    EXPECT_TRUE(name.IsEmpty());
  }
}

TEST(Path, NamesWellKnownPlaces) {
  setenv("HOME", "/home/ann/", 1);
  ZORSysPath path;
  EXPECT_EQ(path.SetToDesktopDirectory(), kOk);
  EXPECT_EQ(path.Utf8(), "/home/ann/Desktop");

  const VEKUnicodeString prefix{"ab"};
  EXPECT_EQ(path.SetToTempFileName(&prefix, nullptr), kOk);
  EXPECT_THAT(path.Utf8(), testing::MatchesRegex("/tmp/ab_[[:alnum:]]{6}"));
  path.Set("/var/tmp");
  EXPECT_EQ(path.SetToTempFileName(&prefix, &path), kOk);
  EXPECT_THAT(path.Utf8(), testing::MatchesRegex("/var/tmp/ab_[[:alnum:]]{6}"));
  EXPECT_FALSE(path.Exists());
}

TEST(Path, MapsSystemErrors) {
  EXPECT_EQ(ZORSysErrorToResult(EACCES, kFacilitySystem), MakeResult(0x80070005));
  EXPECT_EQ(ZORSysErrorToResult(EACCES, kFacilityStorage), MakeResult(0x80030005));
  EXPECT_EQ(ZORSysErrorToResult(ENOTEMPTY, kFacilitySystem), MakeResult(0x80074005));
  EXPECT_EQ(ZORSysErrorToResult(ENOTEMPTY, kFacilityStorage), MakeResult(0x800300FD));
}

}  // namespace
