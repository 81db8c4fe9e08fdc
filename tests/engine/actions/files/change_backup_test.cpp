#include "engine/actions/files/change_backup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

using Names = std::vector<std::string>;

TEST(CreatedNames, LeaveOutALineThatAKillCutShort) {
  const test::TempDir dir;
  const struct {
    const char* text;
    Names names;
  } cases[] = {{"conf/\nconf/app.conf\n", {"conf/", "conf/app.conf"}},
               {"conf/app.conf\nconf/ap", {"conf/app.conf"}},
               {"\nconf/a b\n\n", {"conf/a b"}},
               {"", {}}};
  for (const auto& [text, names] : cases) {
    test::WriteFile(dir / "TARGET_PATH.created", text);
    EXPECT_EQ(ReadCreatedNames(dir / "TARGET_PATH.created"), names) << text;
  }
  EXPECT_EQ(ReadCreatedNames(dir / "missing.created"), Names{});
}

}  // namespace
