#include "engine/schema/query_tool/command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "engine/core/exception.h"
#include "engine/schema/families/database_versions.h"
#include "engine/schema/query_tool/script_text.h"
#include "tests/engine/engine_support.h"
#include "tests/support/files.h"

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

TEST(QueryToolText, QuotesAWordOrRefusesIt) {
  using kts::Quote;
  EXPECT_EQ(kts::QuoteWord("a; b", Quote::kDouble), "\"a; b\"");
  EXPECT_EQ(kts::QuoteWord("a\"b", Quote::kDouble), "'a\"b'");
  EXPECT_EQ(kts::QuoteWord("a'b", Quote::kSingle), "\"a'b\"");
  for (const char* value : {"a'\"b", "a\nb", "a\rb"}) {
    EXPECT_FALSE(kts::QuoteWord(value, Quote::kSingle)) << value;
  }
}

class QueryTool : public testing::Test {
 protected:
  void WriteTool(const std::string& shell_text) {
    test::WriteFile(folder_ + "/kts", "#!/bin/sh\n" + shell_text);
    chmod((folder_ + "/kts").c_str(), S_IRWXU);
  }

  const test::TempDir temp_;
  const std::string folder_ = temp_.path();
};

TEST_F(QueryTool, GetsItsStatementsInOneArgumentAndInTheirOrder) {
  WriteTool("printf '<%s>' \"$@\" \"$P\"");
  ZORInsKtsCommand command;
  command.SetExecutableDir(folder_);
  command.AddScriptFile("/my dir/s.tcl");
  command.AddRun("/dir/f.tcl");
  command.AddCommand({R"(a \"x\")", R"(a \"x\")"});
  command.SetEnv("K", {"v\"\\", "v\"\\"}, ZORInsKtsCommandEnv::Kts);
  command.SetEnv("P", {"p", "*"}, ZORInsKtsCommandEnv::Process);
  ASSERT_TRUE(IsSuccess(command.Run()));
  EXPECT_EQ(command.GetStdout(),
            R"(<-p><-c><set env K 'v"\';a "x"; run '/dir/f.tcl';></my dir/s.tcl><p>)");
}

// Any user can read the command line of a process.
TEST_F(QueryTool, GetsWhatHoldsAPasswordThroughFilesOfItsOwn) {
  WriteTool("printf '<%s>' \"$@\"; cat \"$2\" \"$4\"");
  ZORInsKtsCommand command;
  command.SetExecutableDir(folder_);
  command.SetContext("u", "it's", "V");
  command.SetEnv("K", {"v\"\\", "*"}, ZORInsKtsCommandEnv::Kts);
  command.AddCommand({R"(a \"x\")", R"(a \"x\")"});
  command.AddRun("/dir/f.tcl");
  command.AddScriptFile("/my dir/s.tcl");
  command.AddPrivateScript("secret;", "/dir/install.tcl");
  ASSERT_TRUE(IsSuccess(command.Run()));
  EXPECT_THAT(command.GetStdout(),
              testing::MatchesRegex(R"(<-p></dev/fd/[0-9]+></my dir/s\.tcl></dev/fd/[0-9]+>)"
                                    R"(set context user 'u' password "it's" vault 'V';)"
                                    R"(set env K 'v"\\';a "x"; run '/dir/f\.tcl';secret;)"));
  EXPECT_EQ(command.BuildArguments(),
            R"( -p -c "set context user 'u' password '********' vault 'V';set env K '*';)"
            R"(a \"x\"; run '/dir/f.tcl';" "/my dir/s.tcl" "/dir/install.tcl")");
}

TEST_F(QueryTool, KeepsAPasswordInItsOptionsOffTheCommandLine) {
  WriteTool("printf '<%s>' \"$@\"; cat \"$3\"");
  ZORInsKtsCommand command;
  command.SetExecutableDir(folder_);
  command.SetOptions(
      {{"-p", "-p"}, {"a\"b", "a\"b"}, {"-c", "-c"}, {"secret 'x\"y';", "secret '********';"}});
  command.AddCommand({"next;", "next;"});
  ASSERT_TRUE(IsSuccess(command.Run()));
  EXPECT_THAT(command.GetStdout(),
              testing::MatchesRegex(R"(<-p><a"b></dev/fd/[0-9]+><-c><next;>secret 'x"y';)"));
  EXPECT_EQ(command.BuildArguments(), R"( -p "a\"b" -c "secret '********';" -c "next;")");

  ZORInsKtsCommand exposed;
  exposed.SetExecutableDir(folder_);
  exposed.SetOptions({{"-w", "-w"}, {"x", "********"}});
  EXPECT_FALSE(IsSuccess(exposed.Run()));
  EXPECT_THAT(test::TakeQueuedMessages(), ElementsAre(HasSubstr("A password in the options")));
}

TEST_F(QueryTool, FailsByItsCheckFileButNotByItsExitCode) {
  ZORInsKtsCommand command;
  EXPECT_THROW(command.SetExecutableDir(folder_), ZORInsError::Exception);
  WriteTool("exit 1");
  command.SetExecutableDir(folder_);
  command.SetContext("u", "secret");
  command.SetCheckFile(folder_ + "/check");
  test::WriteFile(folder_ + "/check", "");
  EXPECT_TRUE(IsSuccess(command.Run()));

  test::WriteFile(folder_ + "/check", "x");
  EXPECT_EQ(command.Run(), ZORInsKtsCommand::kModule.Error());
  EXPECT_THAT(test::TakeQueuedMessages(),
              ElementsAre(AllOf(HasSubstr("exists and is not empty"), Not(HasSubstr("secret")))));
}

TEST_F(QueryTool, VersionsAreReadFromThePropertyLinesOnly) {
  test::WriteFile(folder_ + "/answer",
                  "p.property[A].value = 24.3\r\np.property[A].value = 25\n"
                  "property[B].value = 1\np.property[].value = 1\np.property[C].value = \n" +
                      std::string(100'000, 'x') + "property[D]].value = 2");
  WriteTool("cat \"${0%/*}/answer\"");
  EXPECT_EQ(ZORInsKtsFamily_VersionInDB_List::QueryVersionsInDB(folder_, {"u", "p"}),
            (ZORInsKtsFamily_VersionInDB_List::VersionMap{{"A", ZORInsVersion{"24.3"}},
                                                          {"D]", ZORInsVersion{"2"}}}));
}

}  // namespace
