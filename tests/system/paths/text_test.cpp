#include <gtest/gtest.h>

#include <string>

#include "system/paths/c_text.h"
#include "system/paths/match.h"
#include "system/paths/path_text.h"

namespace {

TEST(PathText, TellsTheKind) {
  using enum ZORSysPathKind;
  const struct {
    const char16_t* text;
    ZORSysPathKind kind;
  } cases[] = {{u"http://h", kHttp},
               {u"https://h", kHttps},
               {u"/a", kAbsolute},
               {u"ab", kRelative},
               {u"ftp://x", kOtherScheme},
               {u"http://", kOtherScheme},
               {u"VEKDLN://x", kLogicalName},
               {u"\1\2\\x", kMarked},
               {u"/", kNone}};
  for (const auto& [text, expected] : cases) {
    ZORSysPathKind kind{};
    EXPECT_EQ(ZORSysGetPathKind(text, &kind), expected == kNone ? kFail : kOk);
    EXPECT_EQ(kind, expected);
  }
}

TEST(PathText, ChecksOnlyTheLastComponent) {
  EXPECT_EQ(ZORSysCheckPathName(u"/é/a*", nullptr, false), kOk);
  EXPECT_EQ(ZORSysCheckPathName(u"/é/a*", nullptr, true), kBadPathName);
  EXPECT_EQ(ZORSysCheckPathName(u"/a/é", nullptr, false), kBadPathName);
  EXPECT_EQ(ZORSysCheckPathName(u"http://h/a?b|c", nullptr, true), kOk);
}

TEST(PathText, SplitsAndJoinsInPlace) {
  const std::string long_name(3000, 'n');
  const struct {
    std::string path, directory, name;
  } cases[] = {{"/a/b", "/a", "b"},
               {"/a", "", "a"},
               {"a\\b", "a", "b"},
               {"abc", "", "abc"},
               {"\1\2\\x", "", "\1\2\\x"},
               {"a/b\\c", "a", "b\\c"},
               {"d/" + long_name, "d", long_name}};
  for (const auto& [path, expected_directory, name] : cases) {
    VEKUnicodeString text{path.c_str()}, directory;
    EXPECT_EQ(ZORSysGetParentDirectory(text, directory, &text), kOk);
    EXPECT_EQ(directory.ToUTF8(), expected_directory);
    EXPECT_EQ(text.ToUTF8(), name);
  }
  VEKUnicodeString path{"/"};
  ZORSysAppendToPath(path, "a");
  ZORSysAppendToPath(path, path);
  EXPECT_EQ(path, "/a//a");
  char16_t* buffer = ZORSysUC2NewCopy(u"");
  ZORSysAppendToPathBuffer(buffer, u"x");
  EXPECT_EQ(ZORSysUC2Compare(buffer, u"/x"), 0);
  delete[] buffer;
}

TEST(Match, FollowsTheWildcardRules) {
  const struct {
    const char *pattern, *text;
    bool matches;
  } cases[] = {{"*.txt", "/d/x.txt", true},
               {"*.txt", "x.TXT", false},
               {"/d/*.txt", "./d/x.txt", true},
               {"/d/*.txt", "d/e/x.txt", false},
               {"d/**", "d/a/b", true},
               {"/**/x", "a\\b/x", true},
               {"a/**/b", "a/b", true},
               {"a/**/b", "a/x/y\\b", true},
               {"a/**/b", "a/xb", false},
               {"a/**/b", "a/x/yb", false},
               {"a**b", "ab", false},
               {"a?c", "a/c", false},
               {"d/x", "/top/d/x", true},
               {"[a-c][!a-c]", "bd", true},
               {"[^a-c]", "b", false},
               {"[a", "a", false},
               {"\\*", "*", true},
               {"\\*", "a", false},
               {"a***", "a", true}};
  for (const auto& [pattern, text, matches] : cases) {
    EXPECT_EQ(ZORSysMatch(pattern, text) == 0, matches) << pattern << " on " << text;
  }
  EXPECT_EQ(ZORSysMatchNoCase("[a-c]*.txt", "B.TXT"), 0);
  EXPECT_EQ(ZORSysMatch("*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(500, 'a').c_str()), -1);
}

TEST(Match, TakesRegularExpressionsOnTextsOfAnyLength) {
  EXPECT_TRUE(ZORSysMatchRegex("(a|b)*", std::string(100'000, 'a').c_str()));
  EXPECT_TRUE(ZORSysMatchRegex(L"(a+)-\\1", L"AA-AA", true));
  EXPECT_FALSE(ZORSysMatchRegex("a", "ab"));
  EXPECT_FALSE(ZORSysMatchRegex("(", "("));
}

TEST(CText, StaysInsideTheBuffer) {
  char text[4];
  EXPECT_EQ(ZORSysStrCopy(text, sizeof text, "hello"), 0);
  EXPECT_STREQ(text, "hel");
  ZORSysStrCopy(text, sizeof text, "a");
  ZORSysStrCat(text, sizeof text, "bcde");
  ZORSysStrCat(text, sizeof text, "f");
  EXPECT_STREQ(text, "abc");
  const VEKUnicodeString four_bytes = VEKUnicodeString::FromUTF8("éé");
  EXPECT_EQ(ZORSysStringToUTF8(text, sizeof text, &four_bytes), -1);

  wchar_t wide[7];
  EXPECT_EQ(ZORSysUTF8ToWide(wide, 6, "é😀"), -1);
  EXPECT_EQ(ZORSysUTF8ToWide(wide, 7, "é😀"), 0);
  EXPECT_STREQ(wide, L"é😀");
  char bytes[9];
  EXPECT_EQ(ZORSysWideToUTF8(bytes, 8, wide), -1);
  EXPECT_EQ(ZORSysWideToUTF8(bytes, 9, wide), 0);
  EXPECT_STREQ(bytes, "é😀");
}

TEST(CText, TokenizesAndFindsInLists) {
  char text[] = ",a,,b,";
  char* position = nullptr;
  EXPECT_STREQ(ZORSysStrTok(text, ",", &position), "a");
  EXPECT_STREQ(ZORSysStrTok(nullptr, ",", &position), "b");
  EXPECT_EQ(ZORSysStrTok(nullptr, ",", &position), nullptr);
  EXPECT_EQ(ZORSysStrTok(nullptr, ",", &position), nullptr);
  EXPECT_EQ(ZORSysIsInList("b", "a", "B", nullptr), -1);
  EXPECT_EQ(ZORSysIsInListNoCase("b", "a", "B", nullptr), 0);
}

}  // namespace
