#include "engine/vocabulary/feature_name.h"

#include <gtest/gtest.h>

namespace {

TEST(FeatureName, SplitsAtTheFirstTwoBackslashes) {
  const struct {
    const char *name, *prefix, *middle, *leaf;
  } cases[] = {{R"(CODE\x\Server)", R"(CODE\x\)", "x", "Server"},
               {R"(CODE\x\a\b)", R"(CODE\x\)", "x", R"(a\b)"},
               {R"(CODE\x)", "", "", ""},
               {"root", "", "", ""}};
  for (const auto& [name, prefix, middle, leaf] : cases) {
    EXPECT_EQ(ZORInsFeatureNamePrefix(name), prefix);
    EXPECT_EQ(ZORInsFeatureNameMiddle(name), middle);
    EXPECT_EQ(ZORInsFeatureNameLeaf(name), leaf);
  }
}

}  // namespace
