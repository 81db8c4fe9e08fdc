#include "engine/vocabulary/version.h"

#include <gtest/gtest.h>

TEST(Version, ComparesNumberByNumber) {
  const struct {
    const char* lower;
    const char* higher;
  } cases[] = {{"1.2", "1.10"}, {"1", "1.0.1"}, {"1.9.9", "2"}, {"99", "-1"}};
  for (const auto& [lower, higher] : cases) {
    EXPECT_TRUE(ZORInsVersion{lower} < ZORInsVersion{higher}) << lower << " < " << higher;
  }
}

TEST(Version, ToleratesWhatFollowsTheDigitsAndKeepsItsText) {
  for (const char* text : {"1.2.0", "01.2", "1.2.", "1.2a", "1. 2"}) {
    EXPECT_TRUE(ZORInsVersion{text} == ZORInsVersion{"1.2"}) << text;
    EXPECT_EQ(ZORInsVersion{text}.GetText(), text);
  }
}

TEST(Version, RefusesAPartWithoutAUsableNumber) {
  for (const char* text : {"", ".1", "1..2", "tmp", "1.99999999999999999999"}) {
    EXPECT_FALSE(ZORInsVersion::Parse(text).has_value()) << text;
  }
}
