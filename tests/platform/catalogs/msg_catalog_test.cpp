#include "platform/catalogs/msg_catalog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/catalogs/shipped_catalogs.h"
#include "tests/support/files.h"

namespace {

std::string Look(const std::string& catalog, const std::string& key,
                 const std::vector<std::string>& parameters = {}) {
  return VEKMsgCatalog::BuildMessage(catalog, key, parameters, "none {1}");
}

TEST(MsgCatalog, ReadsTheFormatAndSubstitutesInOnePass) {
  const test::TempDir folder;
  test::WriteFile(folder / "Own.msg",
                  "\xEF\xBB\xBF"
                  "first=after a mark\n#comment=x\nno separator\ncrlf= a=b \r\nempty=\nclé=é {2}\n"
                  R"(escapes=a\nb\tc\\n\d\)"
                  "\norder={2}{1}{2}\nodd={0}{3}{x}{1{99999999999999999999999}{");
  setenv("VEKMsgCatalogPath", folder.path().c_str(), 1);

  const std::pair<std::string, std::string> cases[] = {
      {"first", "after a mark"},  {"#comment", "none {1}"},
      {"crlf", " a=b "},          {"empty", ""},
      {"clé", "é ü\xff"},         {"escapes", "a\nb\tc\\n\\d\\"},
      {"order", "ü\xff{2}ü\xff"}, {"odd", "{0}{3}{x}{1{99999999999999999999999}{"}};
  for (const auto& [key, text] : cases) EXPECT_EQ(Look("Own", key, {"{2}", "ü\xff"}), text) << key;
  EXPECT_EQ(Look("Missing", "first"), "none {1}");
}

TEST(MsgCatalog, FindsEachKeyAlongThePathAndThenInTheShippedTexts) {
  unsetenv("VEKMsgCatalogPath");
  EXPECT_EQ(Look("ZORInsControler", "ok"), "OK");

  const test::TempDir folder;
  test::WriteFile(folder / "a/ZORInsControler.msg", "ok=from a");
  test::WriteFile(folder / "b/ZORInsControler.msg", "ok=from b\nquit=from b");
  setenv("VEKMsgCatalogPath", (folder / "gone::" + folder / "a:" + folder / "b").c_str(), 1);
  EXPECT_EQ(Look("ZORInsControler", "ok"), "from a");
  EXPECT_EQ(Look("ZORInsControler", "quit"), "from b");
  EXPECT_EQ(Look("ZORInsControler", "retry"), "Try again");
}

TEST(MsgCatalog, ShippedCatalogsHoldNoLineThatIsNeverRead) {
  for (const char* name : {"ZORInsControler", "ZORInsUIFinish", "ZORInsUIResume"}) {
    std::set<std::string> keys;
    std::istringstream lines{std::string{GetShippedCatalog(name)}};
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line.starts_with('#')) continue;
      EXPECT_NE(line.find('='), line.npos) << line;
      EXPECT_TRUE(keys.insert(line.substr(0, line.find('='))).second) << "repeated: " << line;
    }
  }
}

}  // namespace
