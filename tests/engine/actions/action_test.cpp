#include "engine/actions/action.h"

#include <gmock/gmock.h>

#include <optional>
#include <stdexcept>

#include "engine/core/ui/modal_dialog.h"
#include "tests/engine/engine_support.h"

namespace {

using enum ZORInsEnum::ModalAnswer;
using testing::ElementsAre;
using testing::ElementsAreArray;
using ZORInsEnum::InstallMode;

// Module 86, with the error keys 1 and 4 but not 3.
constexpr ResultModule kShortcut{86};

std::shared_ptr<ZORInsAction> Make(const std::string& xml, int order = 0,
                                   const std::string& feature = test::kRootFeature) {
  return ZORInsAction::CreateAction(test::ParseElement(xml), *ZORInsDB::GetInstance()->GetMedia(),
                                    feature, order);
}

std::shared_ptr<ZORInsAction> With(const std::string& attributes) {
  return Make("<CreateShortcutAction " + attributes + "/>");
}

TEST(Action, IsMadeByItsExactTag) {
  test::StartRun("");
  EXPECT_EQ(Make("<ServiceConfigFailureAction/>")->Execute(), ResultModule{128}.Success());
  EXPECT_EQ(Make("<ZtDeclareCmds rank='1'/>")->GetType(), ActionType::kZtDeclareCmds);
  EXPECT_THAT([] { Make("<fileAction/>", 0, "F"); },
              testing::ThrowsMessage<ZORInsError::Exception>(
                  testing::StrEq("Unknown action type fileAction in feature F")));
  EXPECT_THAT([] { Make("<ZtDeclareCmds rank='0abc'/>"); },
              testing::ThrowsMessage<std::invalid_argument>(testing::StrEq(
                  R"(Element ZtDeclareCmds: the attribute rank="0abc" is not a whole number.)")));
}

TEST(Action, ReadsDurationsAndSizesWithTheirUnits) {
  test::StartRun("");
  const std::pair<std::string, std::int64_t> durations[] = {
      {"1500ms", 1500}, {"30s", 30'000}, {"2min", 120'000},
      {"10", 10'000},   {"5mins", 5000}, {"0", 0},
      {"-3", 500},      {"", 500},       {"2000000000m", 120'000'000'000'000}};
  for (const auto& [text, duration] : durations) {
    EXPECT_EQ(With("duration='" + text + "'")->GetDuration(), duration) << text;
  }
  const struct {
    std::string text;
    std::uint64_t bytes;
    std::int64_t duration;
  } sizes[] = {
      {"10MB", 10'485'760, 2097}, {"10KB", 10'240, 2}, {"10kb", 10, 100}, {"5000", 5000, 1}};
  for (const auto& [text, bytes, duration] : sizes) {
    const auto copy = Make("<CopyDirAction diskSpace='" + text + "'/>");
    EXPECT_EQ(copy->GetDiskSpace(), bytes) << text;
    EXPECT_EQ(copy->GetDuration(), duration) << text;
  }
}

TEST(Action, TakesItsPhaseFromTheModeAndThePass) {
  test::StartRun("");
  const struct {
    const char* attributes;
    InstallMode mode;
    int pass;
    Phase phase;
  } cases[] = {
      {"whenFirstInstall='Early'", InstallMode::FirstInstall, kNoPass, Phase::kNormal},
      {"whenFirstInstall='atTheEnd2'", InstallMode::FirstInstall, 1, Phase::kNever},
      {"whenFirstInstall='atTheEnd2'", InstallMode::FirstInstall, 2, Phase::kAtTheEnd},
      {"whenFirstInstall='atTheEnd-1'", InstallMode::FirstInstall, kNoPass, Phase::kNormal},
      {"whenFirstInstall='early' whenUpgrade='skip'", InstallMode::Upgrade, kNoPass, Phase::kEarly},
      {"whenUpgrade='checker'", InstallMode::SoftwareMgt, kNoPass, Phase::kChecker},
      {"whenReconfig='normal'", InstallMode::Reconfig, kNoPass, Phase::kNormal},
      {"whenReconfig='normal'", InstallMode::Uninstall, kNoPass, Phase::kNever}};
  for (const auto& [attributes, mode, pass, phase] : cases) {
    EXPECT_EQ(With(attributes)->GetPhase(mode, pass), phase) << attributes;
  }
  EXPECT_EQ(Make("<FileAction whenUpgrade='normal'/>")->GetPhase(InstallMode::SoftwareMgt, kNoPass),
            Phase::kNever);
}

TEST(Action, RunsFilesFirstThenDeclarationsThenByFeatureAndPosition) {
  test::StartRun("");
  const ActionList ordered{Make("<FileAction/>", 9, "unknown"),
                           Make("<ZtDeclareCmds rank='1'/>", 8), Make("<LockAction/>", 1),
                           Make("<LockAction/>", 2), Make("<LockAction/>", 0, "unknown")};
  for (std::size_t a = 0; a < ordered.size(); ++a) {
    for (std::size_t b = 0; b < ordered.size(); ++b) {
      EXPECT_EQ(*ordered[a] < *ordered[b], a < b) << a << " and " << b;
    }
  }
}

TEST(Action, OffersTheAnswersOfTheMostSpecificAttribute) {
  ZORInsDB& state = test::StartRun("");
  const struct {
    const char* attributes;
    ResultCode code;
    std::vector<ZORInsEnum::ModalAnswer> offered;
    std::optional<ZORInsEnum::ModalAnswer> posted = None;  // Nothing: told, but not asked.
  } cases[] = {{"", kShortcut.Success(), {}},
               {"", kShortcut.Warning(), {Abort, Ignore}},
               {"", kShortcut.Error(), {Exit}},
               {"actError='none'", kShortcut.Error(), {}, std::nullopt},
               {"actSuccess='none'", kShortcut.Success(), {}},
               {"actError='retryAction|exitInstaller'", kShortcut.Error(3), {Exit, Retry}},
               {"actFatal='ignoreError,notAnError'", kShortcut.Fatal(), {Ignore}},
               {"actError='abortInstall' actCreatepathshortcutFailed='notAnError'",
                kShortcut.Error(4),
                {},
                NotAnError}};
  AnswerChannel<ZORInsEnum::ModalAnswer> channel;
  for (const auto& [attributes, code, offered, posted] : cases) {
    const auto dialog = With(attributes)->BuildResultDialog(code, channel);
    ASSERT_EQ(dialog == nullptr, offered.empty() && posted) << attributes;
    if (dialog) {
      EXPECT_THAT(dialog->GetAnswers(), ElementsAreArray(offered)) << attributes;
    } else {
      EXPECT_EQ(channel.Wait(), *posted) << attributes;
    }
  }
  state.SetInstallMode(InstallMode::Uninstall);
  EXPECT_EQ(With("")->GetAnswersFor(kShortcut.Error()),
            (ZORInsEnum::ModalAnswers{Exit, NotAnError}));
}

class ThrowingAction : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;
  ResultCode DoExecute() override { throw std::runtime_error{"boom"}; }
};

TEST(Action, TurnsAnExceptionIntoAFatalResultThatExplainsItself) {
  constexpr ActionClass kClass{"Throwing", ActionType::kPopup, kShortcut, nullptr};
  ThrowingAction action{
      {kClass, test::ParseElement("<Throwing id='x'/>"), *test::StartRun("").GetMedia(), "F"}};
  const ResultCode code = action.Execute();
  EXPECT_EQ(code, ZORInsAction::kBaseModule.Fatal());

  AnswerChannel<ZORInsEnum::ModalAnswer> channel;
  const auto dialog = action.BuildResultDialog(code, channel);
  EXPECT_THAT(dialog->GetMessage(), testing::StartsWith("An action has failed."));
  EXPECT_THAT(dialog->GetTechStack(),
              ElementsAre("Unhandled exception during action Throwing \"x\" of feature F", "boom",
                          "Action Throwing from feature F failed.", "Action ID: x"));
  ZORInsErrorQueue::Push("advice", ZORInsErrorQueue::User);
  EXPECT_EQ(action.BuildResultDialog(code, channel)->GetMessage(), "");
}

// The author finds the action in the feature description by its id, or else by its place there.
TEST(Action, NamesTheFailedActionAsTheFeatureDescriptionShowsIt) {
  constexpr ActionClass kClass{"Throwing", ActionType::kPopup, kShortcut, nullptr};
  const struct {
    const char* element;
    const char* named;
  } cases[] = {{"<Throwing id='x'/>", "Throwing \"x\" of feature F"},
               {"<Throwing/>", "Throwing (action 3 of feature F)"},
               {"<Throwing id=''/>", "Throwing (action 3 of feature F)"}};
  for (const auto& [element, named] : cases) {
    ThrowingAction action{
        {kClass, test::ParseElement(element), *test::StartRun("").GetMedia(), "F", /*order=*/2}};
    const ResultCode code = action.Execute();
    AnswerChannel<ZORInsEnum::ModalAnswer> channel;
    EXPECT_EQ(action.BuildResultDialog(code, channel)->GetTechStack().front(),
              std::string{"Unhandled exception during action "} + named)
        << element;
  }
}

TEST(Action, ReadsOnlyFixedVariablesAndNeverExpandsAPassword) {
  test::StartRun(R"x(<Variables>
      <Boolean name="Flag" value="true" fixed="true"/> <Text name="Open"/>
      <Password name="Secret" value="a^e(b" fixed="true"/>
      <Text name="Login" value="me:^e(Flag)" fixed="true"/> <CheckBoxes name="Group" fixed="true"/>
    </Variables>)x");
  const auto action = With("");
  EXPECT_EQ(action->GetVariableValue("Login"), "me:^e(Flag)");
  EXPECT_EQ(action->ExpandVariable("Login").value, "me:true");
  EXPECT_EQ(action->ExpandVariable("Secret").value, "a^e(b");
  EXPECT_EQ(action->ExpandVariable("Secret").for_log, "******");
  EXPECT_THROW(action->GetVariableValue("Missing"), ZORInsAction::VariableNotFound);
  EXPECT_THROW(action->GetVariableValue("Open"), ZORInsAction::VariableNotFixed);
  EXPECT_THROW(action->GetVariableValue("Group"), ZORInsAction::VariableWrongDataType);
  EXPECT_FALSE(action->ModifyVariable("Missing", "", false));
}

}  // namespace
