#include "engine/media/records/installed_components.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/exception.h"
#include "engine/media/records/install_data.h"
#include "setupbase/io/path.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace test {
namespace {

using Components = ZORInsInstalledComponents;

std::string Describe(const Components& installed) {
  std::string text;
  for (const auto& [type, components] : installed.GetTable()) {
    for (const auto& [name, component] : components) {
      text += name + "@" + component.level.GetText() + " ";
    }
  }
  return text;
}

TEST(InstalledComponents, TypesAndDisplayNamesGoByThePrefix) {
  EXPECT_EQ(Components::GetComponentType(R"(CODE\a\b)"), "CODE");
  EXPECT_EQ(Components::GetComponentType(R"(DOC\German\Help)"), R"(DOC\German)");
  EXPECT_EQ(Components::GetComponentType(R"(DOC\German)"), R"(DOC\German)");
  EXPECT_THROW(Components::GetComponentType(R"(SAMPLE\X)"), std::runtime_error);
  EXPECT_EQ(Components::GetDisplayName(R"(DOC\German)", "Guide"), "Guide (German)");
  EXPECT_EQ(Components::GetDisplayName("QRB", "Tools"), "Tools (QRB)");
  EXPECT_EQ(Components::GetDisplayName("QRB", ""), "");
}

TEST(InstalledComponents, FileIsReplacedWholeOrNotAtAll) {
  const TempDir dir;
  const std::string file = dir / "Installed.cmp";
  WriteFile(file,
            "<Components committed='2.1'><Type name='CODE'>"
            "<Component name='P' media='M' version='2.1'/></Type></Components>");
  Components installed;
  installed.Read(file);
  {
    const ScopedFileSizeLimit limit{20};
    EXPECT_THROW(installed.Write(ZORInsIO::Path{dir.path()}), ZORInsError::Exception);
  }
  installed.Read(file);
  installed.Write(ZORInsIO::Path{dir.path()});
  installed.Clear();
  EXPECT_EQ(installed.GetCommittedLevel(), "");
  installed.Read(file);
  EXPECT_EQ(installed.GetCommittedLevel(), "2.1");
  EXPECT_EQ(Describe(installed), "P@2.1 ");
}

TEST(InstalledComponents, RecordsGiveTheProductsOfTheNewestLevel) {
  const struct {
    std::vector<std::string> older, newer;
    const char* expected;
  } cases[] = {{{"A"}, {}, "A@1.0 "},
               {{"A", "DIRECT#R"}, {"A", "DIRECT#R"}, "A@1.1 DIRECT#R@1.1 "},
               {{"A", "Dropped"}, {"A"}, "A@1.1 "},
               {{"A", "DIRECT#R"}, {"A"}, "A@1.1 "}};
  for (const auto& [older, newer, expected] : cases) {
    const TempDir dir;
    for (const auto& [level, names] : {std::pair{"1.0", older}, std::pair{"1.1", newer}}) {
      std::string record =
          std::string{"<InstallData version='2' level='"} + level + "'><Installed>";
      for (const std::string& name : names)
        record += "<Component type='CODE' name='" + name + "'/>";
      WriteFile(dir / "InstallData." + level, record + "</Installed></InstallData>");
    }
    ZORInsInstallData records;
    records.Load(ZORInsIO::Path{dir.path()}, ZORInsVersion{"1.1"},
                 ZORInsEnum::InstallMode::FirstInstall);
    Components installed;
    installed.LoadFromInstallData(records);
    EXPECT_EQ(Describe(installed), expected);
  }
}

}  // namespace
}  // namespace test
