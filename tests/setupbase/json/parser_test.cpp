#include "setupbase/json/parser.h"

#include <gtest/gtest.h>

#include <sstream>

#include "setupbase/json/driver.h"

namespace JSON {
namespace {

TEST(JsonParser, BuildsTheDocument) {
  const struct {
    const char* text;
    const char* compact;
  } cases[] = {
      {"{\r\n\t\"a\":[true,false,null,{}],\"b\":[]}\r\n",
       R"({"a": [true, false, null, {}], "b": []})"},
      {"[-00.50e+03,007,1E5,.5,1.,+1,2e,-truex]", "[-00.50e+03, 007, 1E5, 5, 1, 1, 2, true]"},
      {R"({"a":1,"b":2,"c":3,"a":4})", R"({"b": 2, "c": 3, "a": 4})"},
      {R"({"":{"inner":1},"outer":""})", R"({"": {"inner": 1}, "outer": null})"},
      {R"({"a\"\n":1})", R"({"a\"\n": 1})"},
  };
  for (const auto& [text, compact] : cases) {
    Driver driver;
    EXPECT_TRUE(driver.Parse(text)) << text;
    EXPECT_EQ(driver.GetJSON(), compact);
  }
}

TEST(JsonParser, DecodesOneLetterEscapesOnly) {
  Driver driver;
  ASSERT_TRUE(driver.Parse(R"(["\"\/\b\f\n\r\t \\n \u0041 \u00g \q\\"])"));
  EXPECT_EQ(driver.GetValue()->GetArrayValue(0)->GetString(), "\"/\b\f\n\r\t \\n \\u0041 u00g q\\");
}

TEST(JsonParser, ASyntaxErrorLeavesNoDocumentAndPrintsNothing) {
  testing::internal::CaptureStdout();
  for (const char* text : {"", "1", "\"a\"", "{}{}", "[1,]", "[1 2]", "[}", "{\"a\"}", "{1:2}",
                           "{\"a\":", "[\"a\\", "[]\"open", "<html>\x1B[2J</html>"}) {
    Driver driver;
    driver.NewArray();
    EXPECT_FALSE(driver.Parse(text)) << text;
    EXPECT_EQ(driver.GetValue(), nullptr) << text;
    EXPECT_FALSE(driver.AddToArray(Driver::CreateNull())) << text;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(JsonParser, LeavesTheRootOpenForMore) {
  std::istringstream input{R"({"a": {}})"};
  Driver driver;
  ASSERT_TRUE(driver.Parse(input));
  driver.AddToObject("b", Driver::CreateNumber(1));
  EXPECT_EQ(driver.GetJSON(), R"({"a": {}, "b": 1})");
}

TEST(JsonParser, AcceptsNoDocumentTooDeepToHandle) {
  std::string deepest;
  for (std::size_t depth = 1; depth < Parser::kMaxDepth; ++depth) deepest += R"({"a": )";
  deepest += "[]" + std::string(Parser::kMaxDepth - 1, '}');
  Driver driver;
  ASSERT_TRUE(driver.Parse(deepest));
  EXPECT_EQ(driver.GetValue()->Clone()->GetJSON(), deepest);
  EXPECT_FALSE(driver.Parse("[" + deepest + "]"));
}

}  // namespace
}  // namespace JSON
