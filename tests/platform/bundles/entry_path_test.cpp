#include "platform/bundles/entry_path.h"

#include <gtest/gtest.h>

namespace {

TEST(EntryPath, SplitsAgainstTheRootByWholeComponents) {
  const struct {
    const char* path;
    const char* root;
    std::optional<EntryPath> expected;
  } cases[] = {
      {"/a/b/c/d/x", "/a/b", EntryPath{"c/d", "x"}},
      {"/a/./b//c/../x", "/a/b/", EntryPath{"", "x"}},
      {"/x", "/", EntryPath{"", "x"}},
      {"./r/c/x", "r", EntryPath{"c", "x"}},
      {"?#c?d", "/a", EntryPath{"", "?#c?d"}},
      {"/a/bc/x", "/a/b", std::nullopt},
      {"/a/b/../x", "/a/b", std::nullopt},
      {"/a/b", "/a/b", std::nullopt},
      {"x", "r", std::nullopt},
  };
  for (const auto& [path, root, expected] : cases)
    EXPECT_EQ(ZORSysParsePath(path, root), expected) << path << " under " << root;
}

}  // namespace
