#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/msg_catalog.h"
#include "engine/media/records/install_data.h"
#include "engine/media/state/compatibility.h"
#include "engine/variables/base_string.h"
#include "engine/variables/types/simple.h"
#include "setupbase/io/path.h"
#include "tests/engine/engine_support.h"
#include "tests/support/files.h"

namespace test {
namespace {

using ZORInsEnum::InstallMode;

// The message of the refusal; empty for none.
std::string RefusalOf(const auto& attempt) {
  try {
    attempt();
    return {};
  } catch (const ZORInsError::Exception& refusal) {
    return refusal.what();
  }
}

std::string MessageOf(const std::string& key) {
  return key.empty() ? key : EngineMessage(key, {"V", "V"});
}

struct Media {
  std::string level;
  std::string type = "CODE";
  std::string family = "a";
  std::string id = "id";

  std::shared_ptr<ZORInsMedia> Load() const {
    std::istringstream text{"<Media rootFeature='" + type + "\\" + family + "\\root' type='" +
                            type +
                            "' instMode='upgrade' volumes='1' maxInstPathLen='0' maxPathLength='9'>"
                            "<ProductInfos versionLongName='V' spLevel='" +
                            level + "'/><InstallationType name='V' id='" + id + "'/></Media>"};
    auto media = std::make_shared<ZORInsMedia>();
    media->LoadMediaXML(text, "media.xml");
    return media;
  }
};

TEST(Compatibility, RefusesWhatCannotGoOntoTheInstalledMedias) {
  const struct {
    Media media;
    std::vector<Media> installed;
    std::string key;
    InstallMode mode = InstallMode::Upgrade;
  } cases[] = {{{"1.1"}, {{"1.0"}}, ""},
               {{"1.1.2"}, {{"1.1.1"}}, ""},
               {{"1.1"}, {}, "NoPreviousVersion"},
               {{"1.1"}, {{"1.1.0"}}, "EqualVersionInstalled"},
               {{"1.1"}, {{"1.10"}}, "GreaterVersionInstalled"},
               {{"2.0"}, {{"1.0"}}, "Along"},
               {{"1.1", "CODE", "a", "other"}, {{"1.0"}}, "IncompatibleTypes"},
               {{"1.1", "CODE", "b", ""}, {{"1.0"}}, "IncompatibleTypesNoIType"},
               {{"1.1.1"}, {{"1.0"}}, "PinPointWrongLevel"},
               {{"1.1"}, {{"1.0.1"}}, "PinPointChangingBranch"},
               {{"1.1.1"}, {{"1.0"}, {"1.1"}}, "PinPointUnstableInstall"},
               {{"1.1", "QRB"}, {{"1.0"}}, "InstallQRBGA"},
               {{"1.1", "QRB"}, {{"1.0"}, {"1.0", "QRB"}}, "UpgradeCode"},
               {{"1.1", "QRB"}, {{"1.1"}, {"1.0", "QRB"}}, ""},
               {{"1.0", "QRB"}, {}, "QRBNoCode", InstallMode::FirstInstall},
               {{"1.1", "DOC", "German"}, {{"1.0", "DOC", "French"}}, "WrongLanguage"},
               {{"1.1", "DOC", "German"}, {{"1.0"}, {"1.0", "DOC", "German"}}, ""},
               {{"1.1"}, {{"1.0"}, {"1.1"}}, "ReconfigUnstable", InstallMode::Reconfig},
               {{"1.1"}, {{"1.0"}}, "ReconfigWrongVersion", InstallMode::Reconfig}};
  for (const auto& one : cases) {
    ZORInsMedia::InstalledMedias installed;
    for (const Media& description : one.installed) {
      const auto media = description.Load();
      installed[media->GetLevel()][media->GetRootFeature()] = media;
    }
    EXPECT_EQ(RefusalOf([&] { CheckCompatibility(*one.media.Load(), one.mode, installed, "/t"); }),
              MessageOf(one.key.empty() ? "" : "Errors.DB." + one.key));
  }
}

TEST(ProductSelection, NeedsAProductAndRoomForIt) {
  const TempDir dir;
  const struct {
    std::string item, space, key;
  } cases[] = {{"", "1", "SelectProduct.NothingSelectable"},
               {"<Item name='CODE\\test\\P'/>", "1", "SelectProduct.NothingSelected"},
               {"<Item name='CODE\\test\\P' value='true'/>", "1", ""},
               {"<Item name='CODE\\test\\P' value='true'/>", "1000000000000000000",
                "SelectProduct.DiskSpace"}};
  for (const auto& [item, space, key] : cases) {
    ZORInsDB& state = StartRun("<Variables><Path name='TARGET_PATH' value='" + dir.path() +
                                   "'/><SelectProduct>" + item + "</SelectProduct></Variables>",
                               "<Feature name='CODE\\test\\P'><Actions><FileAction diskSpace='" +
                                   space + "'/></Actions></Feature>");
    EXPECT_EQ(RefusalOf([&] { state.CheckProductSelection(); }), "");
    for (const char* name : {"TARGET_PATH", "SelectProduct"}) {
      state.GetMedia()->GetVariable(name)->SetFixed(true, ZORInsVariable::SetBy::kUser);
    }
    EXPECT_EQ(RefusalOf([&] { state.CheckProductSelection(); }), MessageOf(key));
  }
}

TEST(ProductSelection, ProductsFixedFromTheStartAreCheckedOnceTheTargetIs) {
  const TempDir dir;
  ZORInsDB& state =
      StartRun("<Variables><Path name='TARGET_PATH' value='" + dir / "target" +
                   "'/><SelectProduct><Item name='CODE\\test\\P' value='true'/></SelectProduct>"
                   "<SetComponent name='CODE\\test\\P' value='true' fixed='true'/></Variables>",
               "<Feature name='CODE\\test\\P'><Actions>"
               "<FileAction diskSpace='1000000000000000000'/></Actions></Feature>");
  EXPECT_EQ(RefusalOf([&] { state.PrepareInstallation(); }), "");
  state.GetMedia()->GetVariable("TARGET_PATH")->SetFixed(true, ZORInsVariable::SetBy::kUser);
  EXPECT_EQ(RefusalOf([&] { state.PrepareInstallation(); }), MessageOf("SelectProduct.DiskSpace"));
}

TEST(PreviousValues, RecordsWinUnlessTheVariableIsVolatile) {
  const TempDir dir;
  std::string record = "<InstallData version='2' level='1.0'><Variables>";
  for (const std::string name : {"Kept", "Answered", "Asked"}) {
    record += "<SetVariable name='" + name + "' value='old' fromFeature='" + kRootFeature + "'/>";
  }
  WriteFile(dir / "InstallData.1.0", record + "</Variables></InstallData>");
  WriteFile(dir / "answers.xml",
            "<UserIntentions><SetVariable name='Proposed' value='xml'/>"
            "<SetVariable name='Ignored' value='xml'/></UserIntentions>");
  ZORInsDB& state = StartRun(
      "<Variables><Text name='Kept'/><Text name='Ignored'/>"
      "<Text name='Answered' volatile='true' previousAMValue='fix'/>"
      "<Text name='Asked' volatile='true'/>"
      "<Text name='Proposed' previousAMValue='onlySet'/></Variables>",
      "", InstallMode::Upgrade);
  state.GetInstallData().Load(ZORInsIO::Path{dir.path()}, ZORInsVersion{"1.1"},
                              InstallMode::Upgrade);
  state.SetCommandLineValues({"Kept=new", "Answered=a=b", "Asked"});
  EXPECT_FALSE(state.LoadValuesXMLFile(dir / "missing.xml"));
  ASSERT_TRUE(state.LoadValuesXMLFile(dir / "answers.xml"));

  const auto previous = [&](const char* name) -> std::string {
    if (!state.HasPreviousValue(name, "", kRootFeature)) return "none";
    const ZORInsDB::PreviousValue value = state.GetPreviousValue(name, "", kRootFeature);
    return value.setting.GetValue() + (value.fixed ? " fixed" : " proposed");
  };
  EXPECT_EQ(previous("Kept"), "old fixed");
  EXPECT_EQ(previous("Answered"), "a=b fixed");
  EXPECT_EQ(previous("Asked"), "old proposed");
  EXPECT_EQ(previous("Proposed"), "xml proposed");
  EXPECT_EQ(previous("Ignored"), "none");
  state.SetSilent();
  EXPECT_EQ(previous("Ignored"), "xml fixed");
}

TEST(ModeDecision, AResumedRunTakesTheMissingIdentifierFromTheIdentities) {
  const TempDir dir;
  const std::string incomplete = dir / "InstallData/incomplete";
  WriteFile(incomplete + "/media.xml", "<Media rootFeature='" + std::string{kRootFeature} +
                                           "' volumes='1' maxInstPathLen='0' maxPathLength='9'>"
                                           "<ProductInfos spLevel='1.0'/></Media>");
  const struct {
    std::string recovered;
    std::vector<std::string> idents;
    std::string expected;
  } cases[] = {{"", {"site-1", "!"}, "! fixed"},
               {"", {"site-1"}, "none"},
               {"<SetVariable name='ZORRegIdent' value='site-2'/>", {"!"}, "site-2 fixed"}};
  for (const auto& [recovered, idents, expected] : cases) {
    WriteFile(incomplete + "/UserIntentions.tmp",
              "<UserIntentions>" + recovered + "</UserIntentions>");
    ZORInsDB& state =
        StartRun("<Variables><Path name='TARGET_PATH' value='" + dir.path() + "'/></Variables>");
    state.GetMedia()->GetVariable("TARGET_PATH")->SetFixed(true, ZORInsVariable::SetBy::kUser);
    state.SetIncompleteChoice(ZORInsEnum::IncompleteChoice::kResume);
    for (const std::string& ident : idents) state.AddIdent({"/elsewhere", ident, "Other"});
    state.DecideInstallMode();

    std::string found = "none";
    if (state.HasPreviousValue("ZORRegIdent", "", kRootFeature)) {
      const ZORInsDB::PreviousValue value = state.GetPreviousValue("ZORRegIdent", "", kRootFeature);
      found = value.setting.GetValue() + (value.fixed ? " fixed" : " proposed");
    }
    EXPECT_EQ(found, expected) << recovered;
  }
}

TEST(ModeDecision, AnotherTargetDoesNotInheritTheAnswersOfAnInterruptedRun) {
  const TempDir dir;
  for (const std::string value : {"one", "two"}) {
    const std::string incomplete = dir / value + "/InstallData/incomplete";
    WriteFile(incomplete + "/media.xml", "<Media rootFeature='" + std::string{kRootFeature} +
                                             "' volumes='1' maxInstPathLen='0' maxPathLength='9'>"
                                             "<ProductInfos spLevel='1.0'/></Media>");
    WriteFile(incomplete + "/UserIntentions.tmp",
              "<UserIntentions><SetVariable name='Site' value='" + value + "'/></UserIntentions>");
  }
  ZORInsDB& state =
      StartRun("<Variables><Path name='TARGET_PATH'/><Text name='Site'/></Variables>");
  const auto target = state.GetMedia()->GetVariableAs<ZORInsVariableBaseString>("TARGET_PATH");
  target->SetFixed(true, ZORInsVariable::SetBy::kUser);
  state.SetIncompleteChoice(ZORInsEnum::IncompleteChoice::kResume);
  for (const std::string typed : {"one", "two", "none"}) {
    target->SetValue(dir / typed, ZORInsVariable::SetBy::kUser);
    state.RedoInstallModeDecision();
    EXPECT_EQ(state.HasPreviousValue("Site", "", kRootFeature)
                  ? state.GetPreviousValue("Site", "", kRootFeature).setting.GetValue()
                  : "none",
              typed);
  }
}

TEST(SoftwareManagement, FindsTheLevelToCommitOrToRollBackTo) {
  const struct {
    std::vector<std::pair<const char*, const char*>> components;  // Type and level.
    std::string committed;
    std::vector<const char*> complete_records;
    bool interrupted;
    std::string commit, rollback;  // A level, or the refusal's key.
    std::string backups = "0.5";   // The level of the copies that InstBkp keeps, if any.
  } cases[] = {
      {{{"CODE", "2"}}, "", {}, false, "2", "NoPreviousLevel"},
      {{{"CODE", "2"}}, "2.0", {"2"}, false, "AlreadyCommitted", "CommittedCantRollback"},
      {{{"CODE", "2"}, {"QRB", "3"}}, "", {"1"}, false, "MultiLevels", "MultiLevelsRollback"},
      {{{"CODE", "2.1.1"}}, "", {"2"}, false, "PinPointInstalled", "2"},
      {{{"CODE", "2.1.1"}}, "", {}, false, "NoBackupDir", "NoPreviousLevel", ""},
      // A rollback to 2 that could not put back every copy is made again.
      {{{"CODE", "2"}}, "", {"1", "2"}, false, "2", "2", "2"},
      {{{"CODE", "2"}}, "2", {"1", "2"}, false, "AlreadyCommitted", "2", "3"},
      {{{"CODE", "3"}}, "", {"1", "2", "3"}, false, "3", "1"},
      {{{"CODE", "1"}}, "", {"1", "2", "3"}, false, "1", "NoPreviousLevel"},
      {{{"CODE", "3"}}, "", {"2"}, true, "3", "Incomplete"},
      {{}, "", {}, false, "NoMetaTOCS", "NoPreviousLevel"}};
  for (const auto& one : cases) {
    const TempDir dir;
    const std::string install_data = dir / "InstallData";
    std::string types;
    int number = 0;
    for (const auto& [type, level] : one.components) {
      types += "<Type name='" + std::string{type} + "'><Component media='CODE\\a\\root' name='" +
               type + "\\a\\P" + std::to_string(++number) + "' version='" + level + "'/></Type>";
    }
    WriteFile(install_data + "/Installed.cmp",
              "<Components committed='" + one.committed + "'>" + types + "</Components>");
    for (const std::string level : one.complete_records) {
      WriteFile(install_data + "/InstallData." + level,
                "<InstallData version='2' level='" + level + "' complete='true'/>");
    }
    if (one.interrupted) WriteFile(install_data + "/incomplete/Installed.cmp", "<Components/>");
    if (!one.backups.empty()) WriteFile(dir / ("InstBkp/" + one.backups + "/TARGET_PATH.zip"), "");

    ZORInsDB::SetInstance(std::make_unique<ZORInsDB>(ZORInsEnum::UIMode::kText));
    ZORInsDB& state = *ZORInsDB::GetInstance();
    state.InitForSoftwareMgt(dir.path());
    state.GetMedia()->RegisterVariables();
    const auto target = state.GetMedia()->GetVariableAs<ZORInsVariableBaseString>("TARGET_PATH");
    target->SetValue(dir.path(), ZORInsVariable::SetBy::kUser);
    target->SetFixed(true, ZORInsVariable::SetBy::kUser);
    state.GetInstallData().Load(ZORInsIO::Path{install_data}, ZORInsVersion{"9"},
                                InstallMode::SoftwareMgt);
    state.ReloadInstalledComponents();

    const auto answer = [&](const std::string& level) {
      const auto& texts =
          state.GetMedia()->GetVariableAs<ZORInsVariableResume>("SoftwareMgt_Resume")->GetTexts();
      if (!level.empty()) return level;
      return texts.empty() ? std::string{"no message"} : texts.back();
    };
    const std::string refusal_prefix = "SoftwareMgtAction.";
    const auto expected = [&](const std::string& result) {
      return std::isdigit(result.front()) ? result : EngineMessage(refusal_prefix + result);
    };
    EXPECT_EQ(answer(state.GetVersionToCommit()), expected(one.commit)) << one.commit;
    EXPECT_EQ(answer(state.GetVersionToRollback()), expected(one.rollback)) << one.rollback;
  }
}

}  // namespace
}  // namespace test
