#include "system/app/arguments.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "system/app/command_line.h"
#include "system/strings/unicode_string.h"

namespace {

std::string Describe(const char* name) {
  int kind = -1;
  VEKUnicodeString value{"(untouched)"};
  const HRESULT result = ZORSysGetAppArgument(name, kind, value);
  if (Failed(result)) return result == kNotFound ? "absent" : "no table";
  return (kind == kArgumentFlag ? "flag " : "= ") + value.ToUTF8();
}

TEST(AppArguments, AreBuiltOnceFromTheCommandLine) {
  EXPECT_EQ(Describe("Cas"), "no table");
  ZORSysSetAppArgument("early");
  const char* arguments[] = {
      "-prog",      "--level=3=é",  "-a=1", "-a=2",  "-file", "-help",  "-e",           "one",
      "/regserver", "-environment", "X",    "-Urlx", "Y",     "/other", "-maintenance", "-object"};
  ZORSysInitAppArguments(std::size(arguments), arguments);
  ZORSysInitAppArguments(1, arguments);
  const struct {
    const char *name, *expected;
  } cases[] = {{"level", "= 3=é"},
               {"a", "= 1"},
               {"file", "= -help"},
               {"help", "absent"},
               {"e", "= one /regserver"},
               {"regserver", "flag (untouched)"},
               {"env", "= X"},
               {"Urlx", "flag (untouched)"},
               {"other", "absent"},
               {"maintenance", "flag (untouched)"},
               {"early", "absent"},
               {"object", "flag (untouched)"},
               {"prog", "absent"}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(Describe(name), expected) << name;

  VEKUnicodeString value{"mine"};
  ZORSysSetAppArgument("a", &value);
  int kind = 0, origin = 0;
  ZORSysGetAppArgument("a", kind, origin, value);
  EXPECT_EQ(origin, kArgumentFromProgram);
  EXPECT_EQ(Describe("a"), "= mine");
  EXPECT_EQ(ZORSysRemoveAppArgument("a"), kOk);
  EXPECT_EQ(ZORSysRemoveAppArgument("a"), kFail);
}

TEST(CommandLine, Splits) {
  const struct {
    const char* line;
    std::vector<std::string> arguments;
  } cases[] = {{"", {""}},
               {"_ \t -o ", {"_", "-o", ""}},
               {R"(a "x y" b)", {"a", "x y", "b"}},
               {R"(-f="x y"z"w b)", {R"(-f=x y"zw)", "b"}},
               {R"(a "" b)", {"a", R"("")", "b"}},
               {R"(a "x y)", {"a", R"("x)", "y"}},
               {R"(a\"b)", {R"(a"b)"}},
               {R"(a\\\"b)", {R"(a\"b)"}},
               {R"(a\b\)", {R"(a\b\)"}},
               {R"(a\\  b)", {R"(a\\)", "", "b"}}};
  for (const auto& [line, expected] : cases) {
    char** arguments = nullptr;
    int count = 0;
    ASSERT_EQ(ZORSysEnvironSplitCommandLine(line, &arguments, &count), 0);
    EXPECT_EQ(std::vector<std::string>(arguments, arguments + count), expected) << line;
    ZORSysEnvironFreeArguments(arguments, count);
  }
}

TEST(CommandLine, ParsesOptions) {
  const struct {
    std::vector<const char*> arguments;
    int failing_index, file_count, first_value_index, v_count;
  } cases[] = {{{"_", "--file", "a", "-vq", "-5"}, 0, 3, 2, 1},
               {{"_", "--file"}, 0, 1, 0, 0},
               {{"_", "--file", "-v"}, 2, 1, 0, 0},
               {{"_", "--file", "a", "--file"}, 3, 3, 2, 0},
               {{"_", "--file", "a", "--flag", "b"}, 4, 2, 2, 0},
               {{"_", "--fil"}, 1, 0, 0, 0},
               {{"_", "-vv"}, 1, 0, 0, 1},
               {{"_", "-x"}, 1, 0, 0, 0}};
  const char* const* first_value = nullptr;
  int file = 0, flag = 0, v = 0, q = 0, index = 0;
  const ZORSysEnvironCommandLongOptionStructA long_options[] = {
      {"file", kOptionWithValues, &first_value, &file}, {"flag", kOptionFlag, nullptr, &flag}, {}};
  const ZORSysEnvironCommandShortOptionStruct short_options[] = {{'v', &v}, {'q', &q}, {}};
  for (const auto& [arguments, failing_index, file_count, first_value_index, v_count] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    EXPECT_EQ(ZORSysEnvironParseCommandOptionA(arguments.size(), arguments.data(), long_options,
                                               short_options, &index),
              failing_index ? -1 : 0);
    EXPECT_EQ(index, failing_index);
    EXPECT_EQ(file, file_count);
    EXPECT_EQ(first_value ? first_value - arguments.data() : 0, first_value_index);
    EXPECT_EQ(v, v_count);
  }
}

}  // namespace
