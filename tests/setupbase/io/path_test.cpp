#include "setupbase/io/path.h"

#include <gtest/gtest.h>

namespace ZORInsIO {
namespace {

TEST(Path, NormalisesQuotesAndSeparatorsOnly) {
  const struct {
    const char *text, *normal;
  } cases[] = {{R"("C:\dir")", "C:/dir"},
               {"'/opt/app/'", "/opt/app"},
               {"\"", "\""},
               {"'", ""},
               {"\"'a'\"", "'a'"},
               {"\"a'", "\"a'"},
               {"//srv/\\share///x/", "/srv/share/x"},
               {"///", "/"},
               {" a/./b/../c", " a/./b/../c"},
               {"", ""}};
  for (const auto& [text, normal] : cases) EXPECT_EQ(Path{text}.GetPath(), normal) << text;
  EXPECT_TRUE(Path{"/a/"} == "/a");
  EXPECT_TRUE(Path{"/a/"} != "/a/");
  EXPECT_EQ(Path::Slashify(R"('a\\b;c\')"), "'a//b;c/'");
  EXPECT_EQ(Path::NormalizeConcatSeparator(R"(a\b;c)"), R"(a\b:c)");
}

TEST(Path, ComesApart) {
  const struct {
    const char *text, *parent, *name, *sub_path, *root;
  } cases[] = {{"/usr/bin", "/usr", "bin", "usr/bin", "/"},
               {"/usr", "/", "usr", "usr", "/"},
               {"/", "", "", "", "/"},
               {"a/b", "a", "b", "a/b", ""},
               {"a", "", "a", "a", ""},
               {"", "", "", "", ""}};
  for (const auto& [text, parent, name, sub_path, root] : cases) {
    SCOPED_TRACE(text);
    const Path path{text};
    EXPECT_EQ(path.GetParent().GetPath(), parent);
    EXPECT_EQ(path.GetFileName(), name);
    EXPECT_EQ(path.GetSubPath(), sub_path);
    EXPECT_EQ(path.GetRoot(), root);
  }
}

TEST(Path, JoinsAndResolves) {
  const struct {
    const char *base, *other, *joined, *resolved;
  } cases[] = {{"/opt", R"(sub\dir/)", "/opt/sub/dir", "/opt/sub/dir"},
               {"/opt", "/abs", "/opt/abs", "/abs"},
               {"/opt", "", "/opt", "/opt"},
               {"/", "x", "/x", "/x"},
               {"", "x", "/x", "/x"},
               {"", "", "", ""}};
  for (const auto& [base, other, joined, resolved] : cases) {
    EXPECT_EQ((Path{base} + other).GetPath(), joined);
    EXPECT_EQ(Path{base}.Resolve(Path{other}).GetPath(), resolved);
  }
}

TEST(Path, FindsTheWayToAnother) {
  const struct {
    const char *from, *to, *way;
  } cases[] = {{"/a/b", "/a/b/c/d", "c/d"},
               {"/a/b/c/d", "/a/b", "../.."},
               {"/a/b/c", "/a/x/y", "../../x/y"},
               {"/a/bc", "/a/b/x", "../b/x"},
               {"/", "/a", "a"},
               {"/a", "/", ".."},
               {"/a/b", "/a/b", ""},
               {"/a", "x", ""},
               {"x", "/a", ""},
               {"a", "", ""},
               {"a/b", "c", "../../c"},
               {"a", "a/b", "../a/b"},
               {"", "c", "../c"}};
  for (const auto& [from, to, way] : cases) {
    EXPECT_EQ(Path{from}.Relativize(Path{to}).GetPath(), way) << from << " to " << to;
  }
}

}  // namespace
}  // namespace ZORInsIO
