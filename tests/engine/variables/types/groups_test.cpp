#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/actions/journal/journal.h"
#include "engine/variables/types/check_boxes.h"
#include "engine/variables/types/radio_buttons.h"
#include "engine/variables/types/select_product.h"
#include "engine/vocabulary/setting.h"
#include "setupbase/xml/element.h"
#include "tests/engine/engine_support.h"

namespace {

using SetBy = ZORInsVariable::SetBy;

ZORInsVariableSetting ItemSetting(std::string item, std::optional<std::string> value, bool fixed,
                                  SetBy set_by = SetBy::kUser) {
  return ZORInsVariableSetting{
      {.item = std::move(item), .value = std::move(value), .set_by = set_by, .fixed = fixed}};
}

// The item and value of each answer that the variable writes.
std::vector<std::string> AnswersOf(const ZORInsVariable& variable) {
  XML::Element parent{"UserIntentions"};
  variable.WriteXML(parent);
  std::vector<std::string> answers;
  for (const auto& answer : parent.GetChildren()) {
    answers.push_back(answer->GetAttributeValue("item", "(none)") + '=' +
                      answer->GetAttributeValue("value", "(none)"));
  }
  return answers;
}

// A run whose root feature declares the group; the root feature also includes `included`.
template <typename Group>
std::shared_ptr<Group> Declare(const std::string& declaration, const std::string& name,
                               const std::string& included = {},
                               const std::string& other_features = {}) {
  const std::string inclusion = included.empty() ? "" : "<IncludeFeature name='" + included + "'/>";
  return test::StartRun("<Variables>" + declaration + "</Variables>" + inclusion, other_features)
      .GetMedia()
      ->GetVariableAs<Group>(name);
}

TEST(Groups, StayFixedAsDeclared) {
  const struct {
    const char* declaration;
    const char* name;
  } cases[] = {
      {R"(<CheckBoxes name="G" fixed="true"><CheckBoxItem name="a"/></CheckBoxes>)", "G"},
      {R"(<RadioButtons name="G" fixed="true"><Item name="b"/><Item name="a"/></RadioButtons>)",
       "G"},
      {R"(<SelectProduct fixed="true"><Item name="a"/></SelectProduct>)", "SelectProduct"}};
  for (const auto& [declaration, name] : cases) {
    const auto group = Declare<ZORInsVariableBaseGroup>(declaration, name);
    EXPECT_TRUE(group->IsFixed()) << declaration;
    EXPECT_FALSE(group->IsDisplayable()) << declaration;
    EXPECT_FALSE(group->ApplySetting(ItemSetting("a", "true", /*fixed=*/true), true));
    EXPECT_FALSE(group->IsItemSelected("a")) << declaration;
  }
}

TEST(CheckBoxes, TheSelectAllAndSelectNoneEntriesRuleTheBoxes) {
  const auto group = Declare<ZORInsVariableCheckBoxes>(R"(<CheckBoxes name="G">
      <CheckBoxItem name="a" value="true"/><CheckBoxItem name="a" fixed="true"/>
      <CheckBoxItem name="b" value="TRUE"/><All/><None checked="true" fixed="true"/>
    </CheckBoxes>)",
                                                       "G");
  EXPECT_EQ(group->GetItemCount(), 2u);
  EXPECT_FALSE(group->GetItems().front().fixed) << "the first declaration of a name holds";
  EXPECT_FALSE(group->IsItemSelected("a")) << "select-none is ticked";
  EXPECT_FALSE(group->IsFixed()) << "a fixed attribute on an entry does nothing";

  ZORInsDB::GetInstance()->GetJournal().NewGroup(/*needs_input=*/true);
  EXPECT_FALSE(group->ApplySetting(ItemSetting("_All", "true", /*fixed=*/true), true));
  for (const char* name : {"a", "b", "missing"}) {
    EXPECT_TRUE(group->IsItemSelected(name)) << name << ": select-all wins over select-none";
    EXPECT_TRUE(group->IsItemFixed(name)) << name;
  }
  EXPECT_TRUE(group->IsFixed());
  EXPECT_EQ(AnswersOf(*group),
            (std::vector<std::string>{"a=true", "b=false", "_All=true", "_None=true"}));
}

TEST(CheckBoxes, FixesABoxButReportsOnlyTheWholeGroupAsFixed) {
  const auto group = Declare<ZORInsVariableCheckBoxes>(
      R"(<CheckBoxes name="G"><CheckBoxItem name="a"/><CheckBoxItem name="b"/></CheckBoxes>)", "G");
  ZORInsJournal& journal = ZORInsDB::GetInstance()->GetJournal();
  journal.NewGroup(/*needs_input=*/true);

  EXPECT_FALSE(group->ApplySetting(ItemSetting("a", "true", /*fixed=*/true), true));
  EXPECT_FALSE(group->IsFixed());
  EXPECT_FALSE(group->ApplySetting(ItemSetting("a", "false", /*fixed=*/false), true))
      << "a fixed box takes nothing";
  EXPECT_FALSE(group->ApplySetting(ItemSetting("b", "yes", /*fixed=*/true, SetBy::kAction), true));
  EXPECT_TRUE(group->IsFixed());
  EXPECT_TRUE(group->IsItemSelected("a"));
  EXPECT_FALSE(group->IsItemSelected("b"));

  journal.UndoLastGroup();
  EXPECT_FALSE(group->IsFixed());
  for (const ZORInsItemCheckBoxes& box : group->GetItems()) {
    EXPECT_FALSE(box.fixed) << box.name;
    EXPECT_EQ(box.setBy, SetBy::kEngine) << box.name;
  }
}

TEST(CheckBoxes, AGroupWithoutBoxesIsNeitherShownNorFixed) {
  const auto entries_only =
      Declare<ZORInsVariableCheckBoxes>(R"(<CheckBoxes name="G"><All/><None/></CheckBoxes>)", "G");
  EXPECT_FALSE(entries_only->IsDisplayable());
  EXPECT_EQ(AnswersOf(*entries_only), (std::vector<std::string>{"_All=false", "_None=false"}));

  const auto empty = Declare<ZORInsVariableCheckBoxes>(R"(<CheckBoxes name="G"/>)", "G");
  EXPECT_FALSE(empty->ApplySetting(ItemSetting("", std::nullopt, /*fixed=*/true), true));
  EXPECT_FALSE(empty->IsFixed());
  EXPECT_FALSE(empty->GetSettings().at(0).HasValue());
  EXPECT_EQ(AnswersOf(*empty), (std::vector<std::string>{"(none)=(none)"}));
}

TEST(RadioButtons, TakesOnlyAChoiceThatIsTrue) {
  const struct {
    const char* item;
    std::optional<std::string> value;
    bool fixed;
    bool allow_fix;
    const char* choice;
    bool fixes;
  } cases[] = {
      {"C", "true", true, true, "C", true},         {"C", "true", true, false, "C", false},
      {"C", "true", false, true, "C", false},       {"C", "false", true, true, "B", false},
      {"missing", "true", false, true, "B", false}, {"", std::nullopt, true, true, "B", true}};
  for (const auto& one : cases) {
    const auto group = Declare<ZORInsVariableRadioButtons>(R"(<RadioButtons name="R" value="B">
        <Item name="A"/><Item name="B"/><Item name="C"/></RadioButtons>)",
                                                           "R");
    SCOPED_TRACE(std::string{one.item} + '=' + one.value.value_or("(none)"));
    EXPECT_EQ(group->ApplySetting(ItemSetting(one.item, one.value, one.fixed, SetBy::kAction),
                                  one.allow_fix),
              one.fixes);
    EXPECT_EQ(group->GetValue(), one.choice);
    EXPECT_EQ(group->IsFixed(), one.fixes);
    EXPECT_EQ(group->GetSetBy(), one.value == "false" ? SetBy::kEngine : SetBy::kAction);
  }
}

TEST(RadioButtons, FallsBackOnTheFirstChoiceWhileTheChosenOneIsGone) {
  const auto group = Declare<ZORInsVariableRadioButtons>(
      R"(<RadioButtons name="R" value="B" canSubscribe="true" ui="dropdown">
        <MsgParam value="p"/><Item name="A"/><Item name="B"/><Item name="A"/>
      </RadioButtons>)",
      "R");
  EXPECT_EQ(group->GetItemCount(), 2u) << "a message parameter is no choice";
  EXPECT_EQ(group->GetUIStyle(), ZORInsVariableRadioButtons::UIStyle::kButtons);
  group->RemoveItem("B");
  EXPECT_EQ(group->GetValue(), "A");
  ZORInsDB::GetInstance()->GetJournal().NewGroup(/*needs_input=*/true);
  group->AddItem("B");
  EXPECT_EQ(group->GetValue(), "B");
  EXPECT_EQ(AnswersOf(*group), std::vector<std::string>{"B=true"});

  const auto empty =
      Declare<ZORInsVariableRadioButtons>(R"(<RadioButtons name="R" value="A"/>)", "R");
  EXPECT_TRUE(empty->IsItemSelected(""));
  EXPECT_FALSE(empty->ApplySetting(ItemSetting("", std::nullopt, /*fixed=*/true), true));
  EXPECT_EQ(AnswersOf(*empty), std::vector<std::string>{"=true"});
}

constexpr char kProducts[] = R"(<SelectProduct name="Other">
    <MsgParam value="p"/>
    <Item name="CODE\test\P" value="true" prereqType="base"/>
    <Item name="CODE\test\Q" prereqType="option" newOnHF="true"/>
    <Item name="R" prereqType="Base"/>
  </SelectProduct>)";
constexpr char kProductFeatures[] = R"(
  <Feature name="CODE\test\P" description="Server" industry="Retail"/>
  <Feature name="CODE\test\Q"/>)";

TEST(SelectProduct, DescribesEachProductByItsFeature) {
  const auto products = Declare<ZORInsVariableSelectProduct>(kProducts, "SelectProduct",
                                                             R"(CODE\test\Q)", kProductFeatures);
  ASSERT_TRUE(products);
  EXPECT_TRUE(products->CanSubscribe());
  // Q is not selected, but the root feature includes its feature.
  const struct {
    const char* name;
    ZORInsEnum::PrereqType role;
    const char* label;
    const char* group;
    const char* state;
  } cases[] = {
      {R"(CODE\test\P)", ZORInsEnum::PrereqType::kBase, "Server", "Retail", "true"},
      {R"(CODE\test\Q)", ZORInsEnum::PrereqType::kOption, R"(CODE\test\Q)", "Others", "true"},
      {"R", ZORInsEnum::PrereqType::kNone, "R", "", "false"}};
  const std::vector<ZORInsItemSelectProduct> items = products->GetItems();
  const std::vector<ZORInsVariableSetting> states = products->GetItemStates();
  ASSERT_EQ(items.size(), std::size(cases));
  for (std::size_t index = 0; index < items.size(); ++index) {
    const auto& [name, role, label, group, state] = cases[index];
    EXPECT_EQ(items[index].name, name);
    EXPECT_EQ(items[index].prereqType, role) << name;
    EXPECT_EQ(items[index].newOnHF, role == ZORInsEnum::PrereqType::kOption) << name;
    EXPECT_EQ(products->GetItemLabel(name), label);
    EXPECT_EQ(products->GetItemGroupName(name), group);
    EXPECT_EQ(states[index].GetValue(), state) << name;
  }
  EXPECT_FALSE(products->IsItemSelected(R"(CODE\test\Q)"));
}

TEST(SelectProduct, IsFixedOnceEveryProductIs) {
  const auto products = Declare<ZORInsVariableSelectProduct>(kProducts, "SelectProduct",
                                                             R"(CODE\test\Q)", kProductFeatures);
  ZORInsJournal& journal = ZORInsDB::GetInstance()->GetJournal();
  journal.NewGroup(/*needs_input=*/true);

  EXPECT_FALSE(products->ApplySetting(ItemSetting(R"(CODE\test\P)", "True", /*fixed=*/true), true));
  EXPECT_FALSE(products->IsItemSelected(R"(CODE\test\P)"));
  EXPECT_FALSE(products->ApplySetting(ItemSetting(R"(CODE\test\Q)", "true", /*fixed=*/true), true));
  EXPECT_TRUE(products->ApplySetting(ItemSetting("R", std::nullopt, /*fixed=*/true), true));
  EXPECT_TRUE(products->IsFixed());
  EXPECT_TRUE(products->GetModifiableItems().empty());

  journal.UndoLastGroup();
  EXPECT_FALSE(products->IsFixed());
  EXPECT_EQ(products->GetModifiableItems().size(), 3u);
}

}  // namespace
