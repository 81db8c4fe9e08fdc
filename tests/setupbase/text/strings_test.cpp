#include "setupbase/text/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <locale>

#include "setupbase/text/java_properties.h"

namespace ZORInsString {
namespace {

TEST(Strings, ReadLeadingNumbersOrFallBack) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{" 42abc", 42},     {"-7", -7},
               {"010", 10},        {"2147483647", 2147483647},
               {"2147483648", 99}, {"99999999999999999999", 99},
               {"abc", 99},        {"", 99}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ToInt(text, 99), value) << text;
  EXPECT_EQ(ToSize_t(" 5000000000kB", 99), 5'000'000'000);
  EXPECT_EQ(ToSize_t("-1", 99), SIZE_MAX);
  EXPECT_EQ(ToSize_t("x", 99), 99);
}

TEST(Strings, ReplaceWithoutSearchingTheInsertedText) {
  const struct {
    const char *text, *old_text, *new_text;
    std::size_t start;
    const char* result;
    int count;
  } cases[] = {{"abab", "ab", "abab", 0, "abababab", 2},
               {"a-a-a!", "a", "", 1, "a--!", 2},
               {"aaa", "aa", "b", 0, "ba", 1},
               {"abc", "", "x", 0, "abc", 0},
               {"abc", "c", "x", 9, "abc", 0}};
  for (const auto& [original, old_text, new_text, start, result, count] : cases) {
    std::string text = original;
    EXPECT_EQ(ReplaceAll(text, old_text, new_text, start), count) << original;
    EXPECT_EQ(text, result);
  }
  std::string text = "a.b.c.";
  EXPECT_EQ(ReplaceAll(text, '.', '/', 2), 2);
  EXPECT_EQ(text, "a.b/c/");
}

TEST(Strings, SplitWithOrWithoutEmptyFields) {
  const struct {
    const char *text, *separator;
    std::vector<std::string> filled, all;
  } cases[] = {{",a,,b", ",", {"a", "b"}, {"", "a", "", "b"}},
               {"xabab", "ab", {"x"}, {"x", "", ""}},
               {"", ",", {}, {}},
               {"abc", "", {"abc"}, {"abc"}}};
  for (const auto& [text, separator, filled, all] : cases) {
    EXPECT_EQ(Split(text, separator, false), filled) << text;
    EXPECT_EQ(Split(text, separator, true), all) << text;
  }
}

TEST(Strings, FormatFixedPointInAnyLocale) {
  struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  const std::locale former = std::locale::global({std::locale::classic(), new DecimalComma});
  EXPECT_EQ(ToFixedPrecision(2.5, 0), "2");
  EXPECT_EQ(ToFixedPrecision(0.125, 2), "0.12");
  EXPECT_EQ(ToFixedPrecision(-0.004, 2), "-0.00");
  EXPECT_EQ(ToFixedPrecision(1, -1), "1.000000");
  std::locale::global(former);
}

TEST(JavaProperties, EscapeAndUnescape) {
  using namespace ZORInsJavaProperties;
  const std::string plain = " a b\t\n\f\r!#:=\\né";
  EXPECT_EQ(saveConvert(plain, false), R"(\ a b\t\n\f\r\!\#\:\=\\né)");
  EXPECT_EQ(saveConvert(" a b", true), R"(\ a\ b)");
  EXPECT_EQ(loadConvert(saveConvert(plain, true)), plain);
  EXPECT_EQ(loadConvert("\\x\\u0041\\"), "xu0041");
}

}  // namespace
}  // namespace ZORInsString
