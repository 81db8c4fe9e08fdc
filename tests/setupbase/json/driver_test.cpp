#include "setupbase/json/driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace JSON {
namespace {

TEST(JsonDriver, FillsAnEmptyContainerUntilItIsClosed) {
  Driver finished;
  finished.NewArray();
  finished.AddToArray(Driver::CreateNumber(0.5));

  Driver driver;
  driver.NewObject();
  driver.AddToObject("records", Driver::CreateArray());
  driver.AddToArray(Driver::CreateObject());
  driver.AddToObject("count", Driver::CreateNumber(std::atomic<unsigned>{7}));
  driver.CloseCurrentValue();
  driver.AddToArray(finished.GetValue());
  driver.AddToArray(Driver::CreateString("", true));
  driver.AddToArray(Driver::CreateString("", false));
  driver.CloseCurrentValue();
  driver.SetNextObjectKey("done");
  driver.Add(Driver::CreateBoolean(true));
  EXPECT_EQ(driver.GetJSON(), R"({"records": [{"count": 7}, [0.500000], null, ""], "done": true})");
}

TEST(JsonDriver, RefusesWhatHasNoPlace) {
  Driver driver;
  driver.CloseCurrentValue();
  EXPECT_FALSE(driver.Add(Driver::CreateNumber(1)));
  EXPECT_FALSE(driver.AddToObject("a", Driver::CreateNull()));
  EXPECT_EQ(driver.GetJSON(), "");

  EXPECT_TRUE(driver.Add(Driver::CreateObject()));
  driver.SetNextObjectKey("once");
  EXPECT_FALSE(driver.Add(nullptr));
  EXPECT_TRUE(driver.Add(Driver::CreateNull()));
  EXPECT_FALSE(driver.Add(Driver::CreateTrue()));
  EXPECT_FALSE(driver.AddToArray(Driver::CreateTrue()));
  EXPECT_FALSE(driver.UseValue(Driver::CreateTrue()));
  EXPECT_EQ(driver.GetJSON(), R"({"once": null})");
}

TEST(JsonDriver, TypedLookupsCheckTheKind) {
  Driver driver;
  ASSERT_TRUE(driver.Parse(R"({"n": 5, "s": "5", "b": false, "c": [1]})"));
  const auto root = driver.GetValue();
  int number = 0;
  bool flag = true;
  std::string text;
  std::shared_ptr<Value> container;
  Driver::GetAttribute(root, "n", number);
  Driver::GetAttribute(root, "b", flag);
  Driver::GetAttribute(root, "s", text);
  Driver::GetAttribute(root, "c", container);
  EXPECT_EQ(number, 5);
  EXPECT_FALSE(flag);
  EXPECT_EQ(text, "5");
  EXPECT_EQ(container->GetJSON(), "[1]");
  EXPECT_TRUE(Driver::HasAttribute(root, "b"));
  EXPECT_FALSE(Driver::HasAttribute(nullptr, "b"));

  const auto expect_error = [](const std::shared_ptr<Value>& object, const char* name, auto result,
                               const std::string& reason) {
    EXPECT_THAT([&] { Driver::GetAttribute(object, name, result); },
                testing::ThrowsMessage<std::runtime_error>(
                    testing::StrEq("JSON::Driver::GetAttribute - " + reason)));
  };
  expect_error(nullptr, "n", number, "Value is null");
  expect_error(container, "n", 0.0f, "Empty field: n");
  expect_error(root, "s", 0LL, "s is not a Number. Actual type: String");
  expect_error(root, "c", flag, "c is not a Boolean. Actual type: Array");
  expect_error(root, "n", text, "n is not a String. Actual type: Number");
  expect_error(root, "b", container, "b is neither an Array nor an Object. Actual type: False");
}

}  // namespace
}  // namespace JSON
