// Tables of cases for tests: a text given, and the text that it is to come to.
#pragma once

#include <gtest/gtest.h>

#include <span>

namespace test {

struct TextCase {
  const char* given;
  const char* expected;
};

// Expects `make` to turn each given text into its expected one, and names the case that does not.
template <typename Make>
void ExpectEach(std::span<const TextCase> cases, Make make) {
  for (const auto& [given, expected] : cases) EXPECT_EQ(make(given), expected) << given;
}

}  // namespace test
