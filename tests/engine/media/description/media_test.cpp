#include "engine/media/description/media.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/actions/action.h"
#include "engine/core/exception.h"
#include "engine/variables/base_string.h"
#include "tests/engine/engine_support.h"
#include "tests/setupbase/scratch_test.h"
#include "tests/support/cases.h"

namespace {

using ZORInsEnum::InstallMode;

// The first letter of each name; the root feature gives a "C".
std::string Initials(const ZORInsMedia::FeatureList& features) {
  std::string initials;
  for (const ZORInsFeature* feature : features) initials += feature->GetName().front();
  return initials;
}

std::string Ids(const ActionList& actions) {
  std::string ids;
  for (const auto& action : actions) ids += action->GetId();
  return ids;
}

// What CheckFileList says of a file list, after the name of the list; nothing
// when they take it. One row's values follow another's after "), (1, ".
class FileList : public test::ScratchTest {
 protected:
  // `values` are those of dest, mode, size, time and targetid; target 1 is DATA_PATH.
  static std::string Refusal(const std::string& values) {
    const std::string commands =
        "CREATE TABLE TargetDir (targetid, variable);"
        "INSERT INTO TargetDir VALUES (1, 'DATA_PATH');"
        "CREATE TABLE Files (featureid, dest, mode, size, time, hash, targetid, bundle, "
        "doNotCheck);"
        "INSERT INTO Files (featureid, dest, mode, size, time, targetid) VALUES (1, " +
        values + "); UPDATE Files SET hash = 'h' WHERE hash IS NULL;";
    std::remove("media.db");
    sqlite3* database = nullptr;
    sqlite3_open("media.db", &database);
    EXPECT_EQ(sqlite3_exec(database, commands.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
    ZORInsMedia media;
    media.SetMediaDB("media.db");
    try {
      media.CheckFileList();
    } catch (const ZORInsError::Exception& error) {
      const std::string text = error.what();
      return text.substr(text.find("cannot be used: ") +
                         std::string_view{"cannot be used: "}.size());
    }
    return "";
  }
};

TEST_F(FileList, RefusesEachRowThatBreaksARuleAndOnlyThose) {
  const test::TextCase cases[] = {
      {"'bin/tool', 755, 1, 2, NULL", ""},
      {"'bin/tool', NULL, 1, 2, NULL", R"("bin/tool" has no mode)"},
      {"'bin/tool', 644, NULL, 2, NULL", R"("bin/tool" has no size)"},
      {"'bin/tool', 644, 1, NULL, NULL", R"("bin/tool" has no time)"},
      {"'bin/tool', 644, 1, 2, 7",
       R"("bin/tool" (featureid 1) has the targetid 7, which TargetDir lacks)"},
      {"'bin/tool', '0644', '12', '-3', NULL", ""},
      {"'bin..old/tool', 7755, 0, 2, NULL", ""},
      {"'bin/InstallData/x', 644, 1, 2, NULL", ""},
      {"'InstallData/x', 644, 1, 2, 1", ""},
      {"'.tool', 644, 1, 2, NULL", ""},
      {"'bin/../../tool', 644, 1, 2, NULL", R"(Access denied: "bin/../../tool" leaves its folder)"},
      {R"('.\/.', 644, 1, 2, NULL)", R"(Access denied: ".\/." leaves its folder)"},
      {"'', 644, 1, 2, NULL", R"(Access denied: "" leaves its folder)"},
      {"NULL, 644, 1, 2, NULL", R"(Access denied: "" leaves its folder)"},
      {"'InstBkp/1.0/x', 644, 1, 2, NULL",
       R"(Access denied: "InstBkp/1.0/x" lies in the installer's own folder)"},
      {"'bin/tool', 644, 'big', 2, NULL", R"(the size of "bin/tool" is no number)"},
      {"'bin/tool', 644, 1.5, 2, NULL", R"(the size of "bin/tool" is no number)"},
      {"'bin/tool', 644, 1, 'now', NULL", R"(the time of "bin/tool" is no number)"},
      {"'bin/tool', x'01', 1, 2, NULL", R"(the mode of "bin/tool" is no number)"},
      {"'bin/tool', 644, -1, 2, NULL", R"(the size of "bin/tool" is below 0)"},
      {"'bin/tool', 758, 1, 2, NULL", R"(the mode 758 of "bin/tool" is no file mode)"},
      {"'bin/tool', 9, 1, 2, NULL", R"(the mode 9 of "bin/tool" is no file mode)"},
      {"'bin/tool', 17777, 1, 2, NULL", R"(the mode 17777 of "bin/tool" is no file mode)"},
      {"'bin/tool', -1, 1, 2, NULL", R"(the mode -1 of "bin/tool" is no file mode)"},
      // Installed as root's, any of these would let other users change what root runs or reads.
      {"'bin/tool', 4777, 1, 2, NULL",
       R"(the mode 4777 of "bin/tool" (featureid 1) lets other users change a set-id file: )"
       R"(installed as root's, it would hand root's rights to them)"},
      {"'bin/tool', 2775, 1, 2, NULL",
       R"(the mode 2775 of "bin/tool" (featureid 1) lets other users change a set-id file: )"
       R"(installed as root's, it would hand root's rights to them)"},
      {"'etc/conf', 666, 1, 2, 1",
       R"(the mode 666 of "etc/conf" (featureid 1) lets every user change the file: )"
       R"(installed as root's, it would hand root's rights to them)"},
      {"'bin/tool', 6755, 1, 2, NULL), (1, 'etc/conf', 1664, 1, 2, NULL", ""},
      // Its owner could neither use nor check it.
      {"'bin/tool', 0, 1, 2, NULL",
       R"(the mode 0 of "bin/tool" (featureid 1) gives its owner no read)"},
      {"'etc/conf', 244, 1, 2, NULL",
       R"(the mode 244 of "etc/conf" (featureid 1) gives its owner no read)"},
      {"'etc/conf', 400, 1, 2, NULL", ""},
      {"'etc/a' || char(0) || 'b', 644, 1, 2, NULL",
       R"(the dest "etc/a\0b" (featureid 1) holds a NUL byte)"},
      // A second row, in another folder or in the same.
      {"'bin/tool', 644, 1, 2, NULL), (1, 'bin/tool', 644, 1, 2, 1", ""},
      {"'bin/tool', 644, 1, 2, NULL), (1, 'bin\\tool', 755, 1, 2, NULL",
       R"(it lists "bin\tool" of TARGET_PATH twice (featureid 1))"}};
  test::ExpectEach(cases, [this](const char* values) { return Refusal(values); });
}

TEST_F(FileList, RefusesEveryOtherSpellingOfAFileOrFolder) {
  const test::TextCase cases[] = {
      {"'bin/server/', 644, 1, 2, NULL",
       R"(the dest "bin/server/" (featureid 1) is not a plain relative path: a part of it is empty, )"
       R"("." or "..")"},
      {"'bin/server/.', 644, 1, 2, NULL",
       R"(the dest "bin/server/." (featureid 1) is not a plain relative path: a part of it is empty, )"
       R"("." or "..")"},
      {"'./bin/server', 644, 1, 2, NULL",
       R"(the dest "./bin/server" (featureid 1) is not a plain relative path: a part of it is empty, )"
       R"("." or "..")"},
      {"'bin//server', 644, 1, 2, NULL",
       R"(the dest "bin//server" (featureid 1) is not a plain relative path: a part of it is empty, )"
       R"("." or "..")"},
      {"'bin/x/../server', 644, 1, 2, NULL",
       R"(Access denied: "bin/x/../server" leaves its folder)"},
      {"'/bin/server', 644, 1, 2, NULL",
       R"(the dest "/bin/server" (featureid 1) is not a plain relative path: a part of it is empty, )"
       R"("." or "..")"},
      {"'bin/server', 644, 1, 2, NULL), (1, 'bin/server/', 644, 1, 2, NULL",
       R"(the dest "bin/server/" (featureid 1) is not a plain relative path: a part of it is empty, )"
       R"("." or "..")"},
      {R"('bin\.\server', 644, 1, 2, NULL)",
       R"(the dest "bin\.\server" (featureid 1) is not a plain relative path: a part of it is empty, )"
       R"("." or "..")"},
      {"'bin/.server..', 644, 1, 2, NULL", ""}};
  test::ExpectEach(cases, [this](const char* values) { return Refusal(values); });
}

TEST_F(FileList, RefusesAFileThatStandsWhereAnotherFileNeedsItsFolder) {
  const test::TextCase cases[] = {
      {"'etc', 644, 1, 2, NULL), (1, 'etc/conf', 644, 1, 2, NULL",
       R"("etc/conf" of TARGET_PATH (featureid 1) needs a folder where the list puts the file )"
       R"("etc" of TARGET_PATH (featureid 1))"},
      {"'a\\b', 644, 1, 2, 1), (2, 'a/b\\c/d', 644, 1, 2, 1",
       R"("a/b\c/d" of DATA_PATH (featureid 2) needs a folder where the list puts the file )"
       R"("a\b" of DATA_PATH (featureid 1))"},
      {"'etc', 644, 1, 2, NULL), (1, 'etc/conf', 644, 1, 2, 1", ""},
      {"'etc', 644, 1, 2, NULL), (1, 'etc.d/conf', 644, 1, 2, NULL), (1, 'etcetera', 644, 1, 2, "
       "NULL",
       ""}};
  test::ExpectEach(cases, [this](const char* values) { return Refusal(values); });
}

TEST(Media, OrdersFeaturesAfterTheirIncludesAndBreadthFirst) {
  const ZORInsMedia& media =
      *test::StartRun("<I name='a'/><I name='b'/><I name='x' condition='Absent'/>",
                      "<Feature name='a'><I name='d'/></Feature><Feature name='d'/>"
                      "<Feature name='b'><I name='d'/><I name='b'/></Feature><Feature name='x'/>")
           .GetMedia();
  EXPECT_EQ(Initials(media.GetFeatureList()), "dabC");
  EXPECT_EQ(Initials(media.GetActiveFeatureList()), "Cabd");
  EXPECT_EQ(media.GetFeatureOrder("x"), ZORInsFeature::kNotPlaced);
}

TEST(Media, AFixedValueBringsInAFeatureWhoseSettingsYieldToTheRoot) {
  const ZORInsMedia& media =
      *test::StartRun(
           "<Variables><Boolean name='On' value='true' fixed='true'/>"
           "<SetText name='Word' value='root'/></Variables><I name='a' condition='On'/>",
           "<Feature name='a'><Variables><Text name='Word' value='own'/></Variables>"
           "</Feature>")
           .GetMedia();
  const auto word = media.GetVariableAs<ZORInsVariableBaseString>("Word");
  ASSERT_TRUE(word);
  EXPECT_EQ(word->GetValue(), "root");
}

TEST(Media, CollectsActionsInOrderAndBackwardsForAnUninstallation) {
  const auto action = [](const std::string& id) {
    return "<CreateDirAction id='" + id + "' whenDelete='normal'/>";
  };
  const std::string root = "<I name='a'/><Actions>" + action("3") + "</Actions>";
  const std::string other =
      "<Feature name='a'><Actions>" + action("1") + action("2") + "</Actions></Feature>";
  EXPECT_EQ(Ids(test::StartRun(root, other).GetMedia()->CollectActions(Phase::kNormal)), "123");
  ZORInsDB& removal = test::StartRun(root, other, InstallMode::Uninstall);
  EXPECT_EQ(Ids(removal.GetMedia()->CollectActions(Phase::kNormal)), "321");
}

TEST(Media, EarlyInstallationReachesIncludedFeatures) {
  const auto feature = [](const std::string& name, const std::string& includes) {
    return "<Feature name='" + name + "'>" + includes + "<Actions><FileAction id='" + name +
           "'/></Actions></Feature>";
  };
  ZORInsMedia& media =
      *test::StartRun("<I name='a' earlyInstall='true'/><I name='c'/>",
                      feature("a", "<I name='b'/>") + feature("b", "") + feature("c", ""))
           .GetMedia();
  EXPECT_EQ(Ids(media.CollectActions(Phase::kChecker)), "ba");
  EXPECT_EQ(Ids(media.CollectActions(Phase::kNormal)), "c");
}

TEST(Media, APageHoldsItsOpenVariablesAndAlwaysTheOneAskedAbout) {
  const ZORInsMedia& media =
      *test::StartRun(
           "<Variables><Panel><Text name='a'/><Text name='b' hidden='true'/>"
           "<Text name='c'/></Panel>"
           "<Panel><Text name='outer'/><Panel><Text name='inner'/></Panel></Panel>"
           "</Variables>")
           .GetMedia();
  const ZORInsFeature& root = media.GetFeature(test::kRootFeature);
  EXPECT_EQ(root.GetPanelVariables(media.GetVariable("c")),
            (VariableList{media.GetVariable("a"), media.GetVariable("c")}));
  EXPECT_EQ(root.GetPanelVariables(media.GetVariable("outer")),
            VariableList{media.GetVariable("outer")});
}

TEST(Media, ExceptionsInvertThePolicyOnOtherInstallationTypes) {
  for (const std::string policy : {"allowOthers", ""}) {
    std::istringstream text{
        "<Media volumes='1' maxInstPathLen='1' maxPathLength='1'><InstallationType id='own' "
        "policy='" +
        policy + "'><Except id='listed'/></InstallationType></Media>"};
    ZORInsMedia media;
    media.LoadMediaXML(text, "media.xml");
    EXPECT_TRUE(media.IsCompatibleInstallationType("own"));
    EXPECT_FALSE(media.IsCompatibleInstallationType(""));
    EXPECT_EQ(media.IsCompatibleInstallationType("listed"), policy.empty());
    EXPECT_EQ(media.IsCompatibleInstallationType("other"), !policy.empty());
  }
}

}  // namespace
