#include "setupbase/io/contained_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using ZORInsIO::Path;

TEST(JoinInside, JoinsNamesThatStayBelowTheFolder) {
  const struct {
    const char* folder;
    const char* name;
    const char* path;
  } cases[] = {{"/opt/p", "bin/x", "/opt/p/bin/x"},
               {"/opt/p", "/bin\\x", "/opt/p/bin/x"},
               {"/opt/p", "..a/b..", "/opt/p/..a/b.."},
               {"/opt/../p", "x", "/opt/../p/x"},
               {"/", "x", "/x"}};
  for (const auto& [folder, name, path] : cases) {
    EXPECT_EQ(JoinInside(Path{folder}, name).value_or(Path{}).GetPath(), path);
    EXPECT_TRUE(ZORInsIO::StaysInside(name)) << name;
  }
}

TEST(JoinInside, RefusesNamesThatLeaveOrNameTheFolder) {
  for (const std::string& name :
       {".."s, "../x"s, "a/../../x"s, "a\\..\\..\\x"s, "a/.."s, ""s, "/"s, "./."s, "..\0x"s}) {
    EXPECT_FALSE(JoinInside(Path{"/opt/p"}, name)) << name;
    EXPECT_FALSE(ZORInsIO::StaysInside(name)) << name;
  }
  EXPECT_FALSE(JoinInside(Path{}, "etc/passwd"));
  EXPECT_FALSE(JoinInside(Path{"\"p"}, "x/..\""));
}

}  // namespace
