#include "engine/variables/variable.h"

#include <gtest/gtest.h>

#include "engine/variables/base_group.h"
#include "engine/variables/base_string.h"
#include "engine/vocabulary/setting.h"
#include "tests/engine/engine_support.h"

namespace {

using SetBy = ZORInsVariable::SetBy;

TEST(Variable, TakesSettingsUntilOneFixesIt) {
  const auto media = test::StartRun("<Variables><Text name='A'/></Variables>").GetMedia();
  const auto text = media->GetVariableAs<ZORInsVariableBaseString>("A");

  EXPECT_FALSE(text->ApplySetting(ZORInsVariableSetting{{.value = "first", .fixed = true}},
                                  /*allow_fix=*/false));
  EXPECT_TRUE(text->IsDisplayable());
  EXPECT_TRUE(text->ApplySetting(
      ZORInsVariableSetting{{.condition = "X", .set_by = SetBy::kUser, .fixed = true}}, true));
  EXPECT_FALSE(text->ApplySetting(ZORInsVariableSetting{{.value = "late", .fixed = true}}, true));

  EXPECT_EQ(text->GetValue(), "first");
  EXPECT_EQ(text->GetValueCondition(), "X");
  EXPECT_FALSE(text->IsDisplayable());
  EXPECT_TRUE(text->NeedsController());
}

TEST(Variable, KeepsAPasswordOutOfTheListenerReport) {
  ZORInsDB& state = test::StartRun("<Variables><Password name='P' value='secret'/></Variables>");
  XML::Element report{"Variable"};
  state.GetMedia()->GetVariable("P")->WriteValueXML(report);
  EXPECT_EQ(report.GetAttributeValue("value"), "******");
}

TEST(Variable, HidesTheValuesThatHoldAPassword) {
  const auto media = test::StartRun(R"(<Variables>
      <Password name="Long" value="secret-word"/><Password name="Short" value="ab"/>
      <Password name="Empty"/><Text name="Copy"/>
    </Variables>)")
                         .GetMedia();
  const auto copy = media->GetVariable("Copy");
  const struct {
    const char* value;
    const char* told;
  } cases[] = {{"secret-word", "******"},
               {"jdbc:db?password=secret-word", "******"},
               {"ab", "******"},
               {"/opt/ab", "/opt/ab"},  // A short password counts only as the whole value.
               {"plain", "plain"},
               {"", ""}};
  for (const auto& [value, told] : cases) EXPECT_EQ(copy->HideIfPassword(value), told) << value;
}

TEST(Variable, OnlyAnOpenGroupTakesItemsAndEachOnce) {
  const auto media = test::StartRun(R"(<Variables>
      <CheckBoxes name="Open" canSubscribe="true"/><CheckBoxes name="Closed"/>
    </Variables>)")
                         .GetMedia();
  EXPECT_FALSE(media->GetVariableAs<ZORInsVariableBaseGroup>("Closed")->AddItem("a"));

  const auto group = media->GetVariableAs<ZORInsVariableBaseGroup>("Open");
  EXPECT_TRUE(group->AddItem("a"));
  EXPECT_FALSE(group->AddItem("a"));
  EXPECT_TRUE(group->IsDisplayable());
  group->RemoveItem("a");
  EXPECT_FALSE(group->IsDisplayable());
}

}  // namespace
