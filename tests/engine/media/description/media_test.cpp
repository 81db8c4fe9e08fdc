#include "engine/media/description/media.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/actions/action.h"
#include "engine/variables/base_string.h"
#include "tests/engine/engine_support.h"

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
