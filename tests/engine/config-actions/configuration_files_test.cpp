#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>

#include "tests/engine/config-actions/config_fixture.h"

namespace test {
namespace {

constexpr char kSetenvTyped[] =
    "<TomEESetenvFileWriteAction file='^e(File)' key='KEY' value='^e(Typed)'/>";
constexpr char kShellTyped[] =
    "<IniFileWriteAction shFile='^e(File)' key='KEY' value='^e(Typed)'/>";

class ConfigurationFiles : public ConfigActionTest {
 protected:
  // The value that KEY is exported with after a shell has read the file.
  std::string Sourced() const {
    return RunCommand("cd " + dir_.path() + " && OTHER=other && . ./file && printenv KEY").output;
  }
};

TEST_F(ConfigurationFiles, TypedValuesNeverBecomeCommands) {
  for (const char* action : {kSetenvTyped, kShellTyped}) {
    for (const std::string value :
         {"a b\tc", "\"; touch x; \"", "';touch x;'", "$(touch x)", "`touch x`", "\\;touch x",
          "\\\";touch x;#", "a&touch x|b>x<(c)", "${U:=$(touch x)}", "${OTHER", "$1 $", "=:#\\"}) {
      WriteFile(file_, "");
      Type(value);
      ASSERT_TRUE(IsSuccess(Execute(action))) << value;
      EXPECT_EQ(Sourced(), value + "\n") << ReadFile(file_);
    }
    Type("$OTHER:${OTHER}s");
    Execute(action);
    EXPECT_EQ(Sourced(), "other:others\n");
  }
  EXPECT_EQ(List(dir_.path()), "file ");
}

TEST_F(ConfigurationFiles, RefusesWhatCannotBeEscaped) {
  const std::string quoted =
      "<IniFileWriteAction shFile='^e(File)' key='KEY' value='\"^e(Typed)\"'/>";
  const struct {
    std::string action;
    const char* typed;
  } cases[] = {
      {kSetenvTyped, "a\ntouch x"},
      {kShellTyped, "a\rb"},
      {"<IniFileWriteAction shFile='^e(File)' shMode='ini' key='k' value='^e(Typed)'/>", "a\nb=c"},
      {"<TomEESetenvFileWriteAction file='^e(File)' section='^e(Typed)' key='K'/>", "a\ntouch x"},
      {"<TomEESetenvFileWriteAction file='^e(File)' key='^e(Typed)'/>", "touch x;K"},
      {"<IniFileWriteAction shFile='^e(File)' key='^e(Typed)'/>", "touch x;K"},
      {quoted, "\";touch x;\""},
      {quoted, "$(touch x)"},
      {quoted, "a\\"}};
  WriteFile(file_, "# mine\n");
  for (const auto& [action, typed] : cases) {
    Type(typed);
    EXPECT_EQ(Execute(action), kUnhandled) << action << typed;
    EXPECT_EQ(ReadFile(file_), "# mine\n");
  }
  Type("it's a;b");
  Execute(quoted);
  EXPECT_EQ(Sourced(), "it's a;b\n");
}

TEST_F(ConfigurationFiles, SetenvScriptChangesOnlyItsOwnLine) {
  const std::string begin = "## Korvane - DO NOT MODIFY - web - BEGIN ##\n";
  const std::string end = "## Korvane - DO NOT MODIFY - web - END   ##\n";
  const std::string set = "K=\"v\"\nexport K\n";
  const std::string encoding = "key='JAVA_OPTS' value='%JAVA_OPTS% -Dfile.encoding=UTF-8'";
  const struct {
    std::string attributes, before, after;
  } cases[] = {{"key='K' value='v'", "K=0\r\n", "K=0\n\n" + begin + set + end + "\n"},
               {"key='K' value='v'", begin + " K=0\n" + end + "K=0\n",
                begin + " K=0\n" + set + end + "K=0\n"},
               {"key='K' value='v'", begin + "K=0\nK=1\n" + end, begin + set + "K=1\n" + end},
               {"key='K' value='v'", begin + "KK=0", begin + "KK=0\n" + set},
               {"section='' key='K' value='v'", begin + "K=0\n" + end + "K=1\n",
                begin + "K=0\n" + end + set},
               {"key='PATH' isPath='true' value='a\\b;%PATH%'", begin,
                begin + "LD_LIBRARY_PATH=\"a/b:${LD_LIBRARY_PATH}\"\nexport LD_LIBRARY_PATH\n"},
               {encoding, begin + "JAVA_OPTS=\"-Xmx1g\"\n",
                begin + "JAVA_OPTS=\"-Xmx1g -Dfile.encoding=UTF-8\"\nexport JAVA_OPTS\n"}};
  for (const auto& [attributes, before, after] : cases) {
    WriteFile(file_, before);
    chmod(file_.c_str(), 0550);
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(Execute("<TomEESetenvFileWriteAction file='^e(File)' " + attributes + "/>"),
                0x1D40000u);
      EXPECT_EQ(ReadFile(file_), after) << attributes << ", run " << run;
    }
    EXPECT_EQ(RunCommand("stat -c %a " + file_).output, "550\n");
    chmod(file_.c_str(), 0600);
  }
}

TEST_F(ConfigurationFiles, TextFileGetsItsChildren) {
  const struct {
    std::string rest, content;
    ResultCode code = 0x1D80000;
    std::string old = "old\n";
  } cases[] = {{"><Add value='a'/><Add value='^e(Secret)'/>", "old\nahunter2\n"},
               {"append='false'>", "\n"},
               {"append='false'><AddLine value='a'/><Add/>", "a\n\n"},
               {"><Add value='a&#10;'/>", "old\na\n"},
               {"><Add value='a'/><Other/><Add value='b'/>", "old\na", 0x1D80012},
               // A last line without its end gets the file's own before what is appended.
               {"><AddLine value='a'/>", "old\na\n", 0x1D80000, "old"},
               {"><AddLine value='a'/>", "x\r\nold\r\na\n", 0x1D80000, "x\r\nold"},
               {"><AddLine value='a'/>", "a\n", 0x1D80000, ""}};
  for (const auto& [rest, content, code, old] : cases) {
    WriteFile(file_, old);
    EXPECT_EQ(Execute("<TxtFileWriteAction file='^e(File)' " + rest + "</TxtFileWriteAction>"),
              code);
    EXPECT_EQ(ReadFile(file_), content) << rest;
  }
  EXPECT_THAT(TakeQueuedMessages(),
              testing::Contains("Unknown element Other in TxtFileWriteAction: "
                                "only AddLine and Add are written."));
  for (const auto& [path, reason] :
       {std::pair{"/dev/full", ": it is a device, and only a regular file is edited\\."},
        std::pair{"/nonexistent/file", " - [A-Z][a-z ]+"}}) {
    EXPECT_EQ(Execute(std::string{"<TxtFileWriteAction file='"} + path + "'/>"), 0x1D80002u);
    EXPECT_THAT(TakeQueuedMessages(), testing::ElementsAre(testing::MatchesRegex(
                                          "Cannot open file " + std::string{path} + reason)));
  }
}

TEST_F(ConfigurationFiles, FullDiskLeavesTheOldFileWhole) {
  WriteFile(file_, "old\n");
  Type(std::string(200, 'v'));
  const std::string text = "file='^e(File)'><Add value='^e(Typed)'/></TxtFileWriteAction>";
  for (const std::string& action :
       Messages{kSetenvTyped, kShellTyped, "<TxtFileWriteAction " + text,
                "<TxtFileWriteAction append='false' " + text}) {
    ResultCode code;
    {
      const ScopedFileSizeLimit limit{100};
      code = Execute(action);
    }
    EXPECT_FALSE(IsSuccess(code)) << action;
    EXPECT_EQ(ReadFile(file_), "old\n") << action;
    EXPECT_EQ(List(dir_.path()), "file ");
  }
}

TEST_F(ConfigurationFiles, IniFileJoinsValuesAndIgnoresTheOtherPlatformsFile) {
  for (const std::string rest :
       {"value='b c'", "where='append' isPath='true' value='d;e'", "where='prepend' value='a'"}) {
    EXPECT_EQ(Execute("<IniFileWriteAction shFile='^e(File)' shMode='ini' section='s' key='k' " +
                      rest + "/>"),
              0x16C0000u);
  }
  EXPECT_EQ(ReadFile(file_), "[s]\nk=a:b c:d:e\n");
  EXPECT_EQ(Execute("<IniFileWriteAction iniFile='^e(Dir)/other' key='k'/>"), 0x16C0000u);
  EXPECT_EQ(List(dir_.path()), "file ");
}

TEST_F(ConfigurationFiles, JavaPropertyComesBackAsItWasWritten) {
  Type(" a b=c:#\\\n");
  EXPECT_EQ(Execute("<JavaPropertiesFileWriteAction file='^e(File)' key='a k' value='^e(Typed)'/>"),
            0x1780000u);
  EXPECT_EQ(ReadFile(file_), "a\\ k=\\ a b\\=c\\:\\#\\\\\\n\n");
  EXPECT_EQ(Execute("<JavaPropertiesFileReadAction file='^e(File)' key='a k' name='Out'/>"),
            0x1740000u);
  EXPECT_EQ(Settled("Out").GetRawValue(), " a b=c:#\\\n");
}

// As a program's output can, a file's content brings the password into another variable.
TEST_F(ConfigurationFiles, CopyOfAPasswordGoesOnlyIntoAClosedFile) {
  WriteFile(file_, "hunter2");
  Execute("<ReadVariableFromFileAction file='^e(File)' name='Out'/>");
  ASSERT_EQ(Settled("Out").GetRawValue(), "hunter2");
  EXPECT_EQ(Execute("<TxtFileWriteAction file='^e(Dir)/copy'><Add value='^x(Out)'/>"
                    "</TxtFileWriteAction>"),
            0x1D80000u);
  EXPECT_EQ(RunCommand("stat -c %a " + dir_ / "copy").output, "600\n");
}

TEST_F(ConfigurationFiles, ReplacesPasswordsWithoutTellingThem) {
  const std::string action =
      "<ReplaceInLinesOfFileAction file='^e(File)' replaced='@PW@' replacing='^e(Secret)'/>";
  EXPECT_EQ(Execute(action), kUnhandled);
  EXPECT_EQ(TakeQueuedMessages().back(),
            "ZORInsIO::ReplaceInLines: Failed to read " + file_ +
                " (open: No such file or directory)\nReplaced: @PW@\nReplacing: ******");
  WriteFile(file_, "pw=@PW@");
  EXPECT_EQ(Execute(action), 0x1C40000u);
  EXPECT_EQ(ReadFile(file_), "pw=hunter2");
}

}  // namespace
}  // namespace test
