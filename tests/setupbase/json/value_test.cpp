#include "setupbase/json/value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "setupbase/json/driver.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace JSON {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

std::shared_ptr<Value> Parse(std::string_view text) {
  Driver driver;
  driver.Parse(text);
  return driver.GetValue();
}

std::string Indented(const Value& value, unsigned level = 0) {
  std::ostringstream output;
  value.PrintIndented(output, level);
  return output.str();
}

TEST(JsonValue, ConvertsNumbersOnlyAndOnRequest) {
  const auto number = [](const char* text) { return Driver::CreateNumber(text); };
  EXPECT_EQ(number("1.50")->GetString(), "1.50");
  EXPECT_EQ(number("2e3")->GetInteger(), 2);
  EXPECT_EQ(number("2.5e3")->GetFloat(), 2500);
  EXPECT_EQ(number("3000000000")->GetInteger64(), 3000000000);
  EXPECT_THROW(number("3000000000")->GetInteger(), std::out_of_range);
  EXPECT_THROW(number("1e-60")->GetFloat(), std::out_of_range);
  EXPECT_THROW(number("x")->GetFloat(), std::invalid_argument);
  EXPECT_EQ(Driver::CreateString("12", false)->GetInteger(), -1);
}

TEST(JsonValue, LookupsInTheWrongPlaceGiveNothing) {
  const auto array = Parse(R"([{"a": true}])");
  const auto object = array->GetArrayValue(0);
  EXPECT_TRUE(object->GetObjectValue("a")->GetBoolean());
  for (const auto& found :
       {array->GetArrayValue(-1), array->GetArrayValue(1), array->GetObjectValue("a"),
        object->GetObjectValue("b"), object->GetArrayValue(0)}) {
    EXPECT_EQ(found, nullptr);
  }
  EXPECT_THAT([&] { array->GetObjectValues(); },
              ThrowsMessage<std::runtime_error>(StrEq(
                  "JSON::Value::GetObjectValues - Value is not an Object. Actual type: Array")));
  EXPECT_THROW(object->GetArrayValues(), std::runtime_error);
}

TEST(JsonValue, CloneKeepsTheOrderAndSharesNothing) {
  const auto source = Parse(R"({"b": [{}], "a": "x"})");
  const auto copy = source->Clone();
  Driver driver;
  driver.UseValue(copy->GetObjectValue("b")->GetArrayValue(0));
  driver.AddToObject("new", Driver::CreateNull());
  EXPECT_EQ(copy->GetJSON(), R"({"b": [{"new": null}], "a": "x"})");
  EXPECT_EQ(source->GetJSON(), R"({"b": [{}], "a": "x"})");
}

TEST(JsonValue, IndentsFromTheGivenLevel) {
  EXPECT_EQ(Indented(*Parse(R"({"a": 1, "b": [{}, []]})"), 1), R"({
        "a": 1,
        "b": [
            {},
            []
        ]
    })");
}

TEST(JsonValue, BothFormsEscapeStringsForOtherReaders) {
  std::string text = "\"\\/ \xC3\xA9";
  for (char control = 0; control < ' '; ++control) text += control;
  Array array;
  array.Append(Driver::CreateString(text, false));

  const test::TempDir dir;
  for (const std::string& form : {array.GetJSON(), Indented(array)}) {
    EXPECT_THAT(form, testing::HasSubstr(R"("\"\\/ )"));
    test::WriteFile(dir / "out.json", form);
    const auto seen = test::RunCommand(
        "python3 -X utf8 -c 'import json, sys; print(json.load(sys.stdin)[0], end=\"\")' <" +
        dir / "out.json");
    EXPECT_EQ(seen.output, text);
  }
}

TEST(JsonValue, MemberNamesComeOutAsJsonThatReadsBackAlike) {
  const char* const read = R"({"a\"b\u0041\\": 1})";
  const auto object = Parse(read);
  EXPECT_EQ(object->GetJSON(), read);
  Driver driver;
  driver.UseValue(object);
  driver.AddToObject("say \"hi\"\t", Driver::CreateNumber("2"));
  driver.AddToObject(R"(C:\dir)", Driver::CreateNumber("3"));

  const test::TempDir dir;
  for (const std::string& form : {object->GetJSON(), Indented(*object)}) {
    test::WriteFile(dir / "out.json", form);
    const auto seen = test::RunCommand(
        "python3 -c 'import json, sys; print(json.dumps(json.load(sys.stdin)), end=\"\")' <" +
        dir / "out.json");
    EXPECT_EQ(seen.output, R"({"a\"bA\\": 1, "say \"hi\"\t": 2, "C:\\dir": 3})");
  }
}

}  // namespace
}  // namespace JSON
