#include "setupbase/text/ini_file.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include "setupbase/text/java_properties.h"
#include "tests/setupbase/scratch_test.h"
#include "tests/setupbase/thrown_text.h"

namespace ZORInsIniFile {
namespace {

using IniFile = test::ScratchTest;
using test::ReadFile;
using test::ThrownText;
using test::WriteFile;

constexpr char kFile[] = "./f";
constexpr bool kIni = false;
constexpr bool kShell = true;

TEST_F(IniFile, ReadsFromEverySectionOfTheName) {
  WriteFile(kFile, "k=top\r\n[s]\n k=0\n[]\na= 1=2 \n[t]\nb=3\n \t[s] \nk=second\n[ s ]\nb=4");
  EXPECT_EQ(ReadValueOfKey(kFile, "", "k"), "top");
  EXPECT_EQ(ReadValueOfKey(kFile, "s", "a"), " 1=2 ");
  EXPECT_EQ(ReadValueOfKey(kFile, "s", "k"), "second");
  EXPECT_THROW(ReadValueOfKey(kFile, "s", "b"), KeyNotFoundException);
  EXPECT_EQ(ThrownText(ReadValueOfKey, kFile, "t", "k"),
            "The key k was not found in section t in file ./f");
  EXPECT_EQ(ThrownText(ReadValueOfKey, ".", "", "k"), "Failed to read . (read: Is a directory)");
  ASSERT_EQ(mkfifo("./pipe", 0600), 0);  // With no writer, it reads as empty.
  EXPECT_EQ(ThrownText(ReadValueOfKey, "./pipe", "t", "k"),
            "The key k was not found in section t in file ./pipe: it is a named pipe, no regular "
            "file");
  EXPECT_EQ(ThrownText(ReadValueOfKey, "", "", ""), "Filename is empty");
  EXPECT_EQ(ThrownText(ReadValueOfKey, kFile, "", ""), "Key is empty");
}

TEST_F(IniFile, PutsTheKeyInItsPlace) {
  const struct {
    const char *before, *section;
    bool form;
    const char* after;
  } cases[] = {{"k=0", "s", kIni, "k=0\n[s]\nk=v\n"},
               {"[s]\r\n#c\r\nk=0\r\nk=1\r\n", "s", kIni, "[s]\n#c\nk=v\nk=1\n"},
               {"[s]\nk =0\n\n[t]\n[s]\nk=0\n", "s", kIni, "[s]\nk =0\n\nk=v\n[t]\n[s]\nk=0\n"},
               {"[s]\nk=0\n", "", kIni, "k=v\n[s]\nk=0\n"},
               {"[ -d x ]\nk=0\nexport k\n", "s", kShell, "[ -d x ]\nk=v\nexport k\n"},
               {"broken=1\n", "s", kShell, "broken=1\nk=v\nexport k\n"}};
  for (const auto& [before, section, form, after] : cases) {
    WriteFile(kFile, before);
    Write(kFile, section, "k", "v", Where::Replace, ':', form);
    EXPECT_EQ(ReadFile(kFile), after);
  }
}

TEST_F(IniFile, JoinsValuesWithOneSeparator) {
  const struct {
    std::string old_value;
    Where where;
    const char *value, *result;
  } cases[] = {{"/a", Where::Append, "/b", "/a:/b"},  {"/a:", Where::Append, "/b", "/a:/b"},
               {"", Where::Append, "/b", "/b"},       {"/a", Where::Append, "", "/a"},
               {"/a", Where::Prepend, "/b", "/b:/a"}, {":/a", Where::Prepend, "/b", "/b:/a"}};
  for (const auto& [old_value, where, value, result] : cases) {
    WriteFile(kFile, "k=" + old_value);
    Write(kFile, "", "k", value, where, ':', kIni);
    EXPECT_EQ(ReadValueOfKey(kFile, "", "k"), result);
  }
}

TEST_F(IniFile, CreatesFilesThatOtherProgramsRead) {
  Write("new/dir/a.ini", "s", "k", "v", Where::Append, ':', kIni);
  Write("env.sh", "", "K", "\"a b\"", Where::Append, ':', kShell);
  Write("env.sh", "", "K", "c", Where::Append, ':', kShell);
  EXPECT_EQ(ReadFile("new/dir/a.ini"), "[s]\nk=v\n");
  EXPECT_EQ(Shell(". ./env.sh; printenv K"), "a b:c\n");
  EXPECT_EQ(ModeOf("env.sh"), 0644);
  EXPECT_EQ(Listing(), "env.sh new new/dir new/dir/a.ini ");
}

// The key and value of each line of a properties file, as the rules of that format read them.
constexpr char kPropertiesReader[] = R"py(python3 - ./f <<'PY'
import json, re, sys
def unescape(text):
    letters = {"t": "\t", "n": "\n", "f": "\f", "r": "\r"}
    return re.sub(r"\\(u[0-9a-fA-F]{4}|.)", lambda m: letters.get(m[1], chr(int(m[1][1:], 16))
                  if len(m[1]) == 5 else m[1]), text)
found = []
for line in open(sys.argv[1]).read().splitlines():
    line = line.lstrip(" \t\f")
    if line and line[0] not in "#!":
        key, value = re.match(r"((?:\\.|[^\\=: \t\f])*)[ \t\f]*[=:]?[ \t\f]*(.*)", line).groups()
        found.append([unescape(key), unescape(value)])
print(json.dumps(found), end="")
PY)py";

TEST_F(IniFile, FindsAnEscapedPropertiesKeyAgain) {
  using ZORInsJavaProperties::saveConvert;
  const std::string key = saveConvert(R"(a=b c:d\)", /*escape_every_space=*/true);
  for (const char* value : {"first", " second=2"}) {
    Write(kFile, "", key, saveConvert(value, false), Where::Replace, ':', kIni);
  }
  EXPECT_EQ(Shell(kPropertiesReader), R"([["a=b c:d\\", " second=2"]])");
  EXPECT_EQ(ZORInsJavaProperties::loadConvert(ReadValueOfKey(kFile, "", key)), " second=2");

  // In an ini file the backslash is no escape: this key still ends at the first '='.
  Write(kFile, "", R"(dir\)", "x", Where::Replace, ':', kIni);
  Write(kFile, "", R"(dir\)", "y", Where::Append, ':', kIni);
  EXPECT_EQ(ReadValueOfKey(kFile, "", R"(dir\)"), "x:y");
  EXPECT_EQ(Shell("wc -l <" + std::string{kFile}), "2\n");
}

TEST_F(IniFile, RefusalLeavesTheFileAsItWas) {
  const std::string original = "a=1\nexport b\nz=1\n";
  WriteFile(kFile, original);
  const struct {
    const char *file, *section, *key, *value, *text;
  } cases[] = {{kFile, "", "a", "v", "./f: bad format: missing \"export a\" after line\na=1"},
               {kFile, "", "z", "v", "./f: bad format: missing \"export z\" at the end."},
               {kFile, "", "k", "v\nreboot", "./f: bad format: k"},
               {kFile, "s\n", "k", "v", "./f: bad format: k"},
               {kFile, "", "k\n", "v", "./f: bad format: k\n"},
               {".", "", "k", "v", "Failed to read . (read: Is a directory)"},
               {kFile, "", "k", "v", "Failed to write ./f_TmpIniW (write: File too large)"}};
  for (const auto& [file, section, key, value, text] : cases) {
    const test::ScopedFileSizeLimit full_disk{original.size()};
    EXPECT_EQ(ThrownText(Write, file, section, key, value, Where::Replace, ':', kShell, DEFFILEMODE,
                         ZORInsIniFile::SaveCheck{}),
              text);
  }
  EXPECT_EQ(ReadFile(kFile), original);
  EXPECT_EQ(Listing(), "f ");
}

TEST_F(IniFile, NeverWaitsOnAPipe) {
  constexpr unsigned kBoundSeconds = 30;  // Opening the pipe would block; the alarm ends the test.
  alarm(kBoundSeconds);
  Shell("mkfifo pipe");
  EXPECT_THAT(ThrownText(Write, "pipe", "", "k", "v", Where::Replace, ':', kShell, DEFFILEMODE,
                         ZORInsIniFile::SaveCheck{}),
              testing::StartsWith("Cannot write into pipe"));
  alarm(0);
}

}  // namespace
}  // namespace ZORInsIniFile
