#include "engine/variables/types/simple.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/vocabulary/pending_values.h"
#include "engine/vocabulary/setting.h"
#include "setupbase/xml/element.h"
#include "tests/engine/engine_support.h"

namespace {

template <typename Variable>
std::shared_ptr<Variable> Declare(const std::string& declaration, const std::string& name) {
  return test::StartRun("<Variables>" + declaration + "</Variables>")
      .GetMedia()
      ->GetVariableAs<Variable>(name);
}

TEST(SimpleVariables, ReadBoundsAndFlagsAsWrittenOrTakeTheirDefaults) {
  const struct {
    const char* declaration;
    int min, max;
    bool asks, checks;
  } ports[] = {
      {"<Port name='P'/>", 1024, 65535, true, true},
      {"<Port name='P' min='x1' max=' 80 ' checkFreePort='TRUE'/>", 1024, 80, false, false},
      {"<Port name='P' min='-5' max='99999999999' checkFreePort='true'/>", -5, 65535, false, true}};
  for (const auto& [declaration, min, max, asks, checks] : ports) {
    const auto port = Declare<ZORInsVariablePort>(declaration, "P");
    EXPECT_EQ(port->GetMin(), min) << declaration;
    EXPECT_EQ(port->GetMax(), max) << declaration;
    EXPECT_EQ(port->AskToCheckFreePort(), asks) << declaration;
    EXPECT_EQ(port->GetCheckFreePort(), checks) << declaration;
  }
  const auto number = Declare<ZORInsVariableNumeric>("<Numeric name='N' min='5x' max=''/>", "N");
  EXPECT_EQ(number->GetMin(), 5);
  EXPECT_EQ(number->GetMax(), kNoBound);
}

TEST(SimpleVariables, JavaIsNamedAfterItsKind) {
  const struct {
    const char* type;
    const char* name;
  } cases[] = {{"JRE", "Java@jre"}, {"jre", "Java@jdk"}, {"", "Java@jdk"}};
  for (const auto& [type, name] : cases) {
    const auto java =
        Declare<ZORInsVariableJava>(std::string{"<Java name='Home' type='"} + type + "'/>", name);
    ASSERT_TRUE(java) << type;
    EXPECT_EQ(java->GetJavaType() == ZORInsVariableJava::JavaType::kJre,
              type == std::string{"JRE"});
  }
}

TEST(SimpleVariables, APathReadsAndRecordsWithSlashesButReportsAsGiven) {
  const auto path = Declare<ZORInsVariablePath>(
      R"(<Path name="P" type="directory" acceptEmptyValue="yes"/>)", "P");
  path->SetValue(R"(^p(tmp)\a\b)", ZORInsVariable::SetBy::kUser);
  EXPECT_EQ(path->GetPathType(), ZORInsVariablePath::PathType::kFile);
  EXPECT_FALSE(path->AcceptEmptyValue());
  EXPECT_EQ(path->GetRawValue(), "^p(tmp)/a/b");
  EXPECT_EQ(path->GetValue(), "/tmp/a/b");
  EXPECT_EQ(path->GetSettings().at(0).GetValue(), "^p(tmp)/a/b");

  XML::Element answers{"UserIntentions"};
  path->WriteXML(answers);
  EXPECT_EQ(answers.GetChildren().at(0)->GetAttributeValue("value"), "^p(tmp)/a/b");
  XML::Element report{"Variable"};
  path->WriteValueXML(report);
  EXPECT_EQ(report.GetAttributeValue("value"), R"(^p(tmp)\a\b)");
}

TEST(SimpleVariables, ExpandOnlyWhereTheTypeOrTheDeclarationAllows) {
  const auto& media = *test::StartRun(R"xml(<Variables>
      <Text name="Yes" value="^p(tmp)" allowExpand="true"/>
      <Text name="No" value="^p(tmp)" allowExpand="yes"/>
      <URL name="Url" value="^p(tmp)"/>
      <Port name="Port" value="^p(tmp)"/>
    </Variables>)xml")
                           .GetMedia();
  const struct {
    const char* name;
    const char* value;
  } cases[] = {{"Yes", "/tmp"}, {"No", "^p(tmp)"}, {"Url", "^p(tmp)"}, {"Port", "/tmp"}};
  for (const auto& [name, value] : cases) {
    EXPECT_EQ(media.GetVariableAs<ZORInsVariableBaseString>(name)->GetValue(), value) << name;
  }
}

TEST(SimpleVariables, ARelativeFolderLiesInTheInstallationFolder) {
  const auto& media = *test::StartRun(R"xml(<Variables>
      <Path name="TARGET_PATH" type="dir" value="/opt/t"/>
      <Path name="Data" type="dir" value="var\\data"/>
      <Path name="Given" type="dir" value="^e(TARGET_PATH)/x"/>
      <Path name="File" type="file" value="conf/f"/>
      <Path name="None" type="dir"/>
    </Variables>)xml")
                           .GetMedia();
  const struct {
    const char* name;
    const char* raw;
  } cases[] = {{"Data", "/opt/t/var/data"},
               {"Given", "^e(TARGET_PATH)/x"},
               {"File", "conf/f"},
               {"None", ""}};
  for (const auto& [name, raw] : cases) {
    const auto variable = media.GetVariableAs<ZORInsVariableBaseString>(name);
    EXPECT_EQ(variable->GetRawValue(), raw) << name;
    EXPECT_EQ(variable->GetSettings().at(0).GetValue(), raw) << name;
  }
}

TEST(SimpleVariables, ARelativeFolderOfAPanelLiesInTheInstallationFolderThatThePanelsHold) {
  const auto& media = *test::StartRun(R"xml(<Variables>
      <Path name="TARGET_PATH" type="dir" value="/opt/t"/>
      <Path name="Data" type="dir"/>
    </Variables>)xml")
                           .GetMedia();
  const auto data = media.GetVariableAs<ZORInsVariablePath>("Data");
  const auto target = media.GetVariableAs<ZORInsVariablePath>("TARGET_PATH");
  const auto holding = [&](std::string shown) -> ZORInsPendingValues {
    return [&target, shown](const ZORInsVariable& variable) -> std::optional<std::string> {
      if (&variable == target.get()) return shown;
      return std::nullopt;
    };
  };
  const std::string here = std::filesystem::current_path().string();
  // By case: what a panel holds for TARGET_PATH, and where "data" then lies.
  const struct {
    std::optional<std::string> shown;
    std::string folder;
  } cases[] = {
      {std::nullopt, "/opt/t/data"}, {"/srv/new", "/srv/new/data"}, {"rel", here + "/rel/data"}};
  for (const auto& [shown, folder] : cases) {
    const ZORInsPendingValues pending = shown ? holding(*shown) : ZORInsPendingValues{};
    EXPECT_EQ(data->InFolderOfRelativeValue("data", pending), folder) << shown.value_or("none");
  }
  EXPECT_EQ(data->InFolderOfRelativeValue("/abs", holding("/srv/new")), "/abs");
}

TEST(SimpleVariables, PanelsWithoutAValueOnlyTakeTheirFixing) {
  const auto info = Declare<ZORInsVariableInfoPanel>("<InfoPanel name='I'/>", "I");
  EXPECT_FALSE(info->ApplySetting(ZORInsVariableSetting{{.value = "x", .fixed = true}}, false));
  EXPECT_TRUE(info->ApplySetting(
      ZORInsVariableSetting{{.value = "x", .set_by = ZORInsVariable::SetBy::kUser, .fixed = true}},
      true));
  const ZORInsVariableSetting setting = info->GetSettings().at(0);
  EXPECT_FALSE(setting.HasValue());
  EXPECT_TRUE(setting.IsFixed());
  EXPECT_EQ(setting.GetSetBy(), ZORInsVariable::SetBy::kUser);

  const auto summary = Declare<ZORInsVariableResume>("<Resume name='S'/>", "S");
  summary->RemoveLastText();
  summary->AddText("line");
  XML::Element answers{"UserIntentions"};
  summary->WriteXML(answers);
  EXPECT_TRUE(answers.GetChildren().empty());
}

}  // namespace
