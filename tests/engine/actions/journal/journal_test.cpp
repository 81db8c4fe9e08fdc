#include "engine/actions/journal/journal.h"

#include <gmock/gmock.h>

#include "engine/actions/action.h"
#include "engine/controllers/values/base_string.h"
#include "engine/variables/base_group.h"
#include "engine/variables/base_string.h"
#include "tests/engine/core/logged_test.h"
#include "tests/engine/engine_support.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

class Journal : public test::LoggedTest {
 protected:
  Journal() { StartRun(); }

  // A run with five actions: two without an id, two that share one, and "own".
  void StartRun() {
    state_ = &test::StartRun("<Variables><Path name='TARGET_PATH' fixed='true' value='" +
                             folder_ / R"(target'/>
        <Text name="A" value="start"/> <Text name="B"/> <Password name="Secret"/>
        <CheckBoxes name="Group" canSubscribe="true"/>
      </Variables><Actions>
        <LockAction/> <LockAction/> <LockAction id="twin"/> <LockAction id="twin"/>
        <LockAction id="own"/>
      </Actions>)");
  }

  // Leaves the journal in the target, as a kill would, and resumes from it.
  void InterruptAndResume() {
    test::WriteFile(folder_ / "target/InstallData/Journal.log", ReadLog("Journal.log"));
    ZORInsLoggers::StartLoggers();
    StartRun();
    journal().LoadForResume();
  }

  void Answer(const std::string& name, const std::string& text) {
    journal().NewGroup(/*needs_input=*/true);
    const auto panel = ZORInsController::CreateController(media().GetVariable(name));
    dynamic_cast<ZORInsControllerBaseString&>(*panel).SetText(text);
    journal().RecordUserValues(*panel->GetVariable(), [&panel] { panel->Commit(); });
    journal().RecordFixVariable(*panel->GetVariable());
  }
  void Finish(int index) { journal().RecordActionExecuted(action(index), RunKind::kExecute); }

  std::vector<int> FinishedEarlier() {
    std::vector<int> finished;
    for (int index = 0; index < 5; ++index) {
      if (journal().WasExecuted(*action(index))) finished.push_back(index);
    }
    return finished;
  }

  ZORInsJournal& journal() { return state_->GetJournal(); }
  ZORInsMedia& media() { return *state_->GetMedia(); }
  std::shared_ptr<ZORInsAction> action(int index) {
    return media().GetFeature(test::kRootFeature).GetActions().at(index);
  }
  ZORInsVariableBaseString& text(const std::string& name) {
    return *media().GetVariableAs<ZORInsVariableBaseString>(name);
  }

  ZORInsDB* state_ = nullptr;
};

TEST_F(Journal, BackUndoesAPageAndAllThatFollowedFromIt) {
  const auto group = media().GetVariableAs<ZORInsVariableBaseGroup>("Group");
  Answer("A", "typed");
  journal().GoBack();
  EXPECT_EQ(text("A").GetValue(), "typed") << "There is no page before the first.";

  action(0)->ModifyVariable("B", "by action", /*fix=*/true);
  action(0)->HideVariable("Secret", true);
  action(0)->AddItemsToGroupVariable("Group", {"item"});
  Finish(0);
  journal().RecordEarlyInstall(action(1), true);
  media().RegisterVariables();
  ASSERT_EQ(text("B").GetValue(), "by action");
  ASSERT_THAT(journal().GetEarlyInstalledActions(), ElementsAre(action(1)));
  journal().NewGroup(/*needs_input=*/true);
  journal().GoBack();
  media().RegisterVariables();

  EXPECT_EQ(text("A").GetValue() + text("B").GetValue(), "start");
  for (const char* name : {"A", "B", "Secret"}) EXPECT_TRUE(text(name).IsDisplayable()) << name;
  EXPECT_EQ(group->GetItemCount(), 0);
  EXPECT_FALSE(action(0)->GetDoneFlag(RunKind::kExecute));
  EXPECT_EQ(action(1)->GetPhase(ZORInsEnum::InstallMode::FirstInstall, kNoPass), Phase::kNormal);
  EXPECT_EQ(state_->GetUserValue("A", test::kRootFeature), "typed");

  InterruptAndResume();
  EXPECT_THAT(FinishedEarlier(), IsEmpty());
}

TEST_F(Journal, AFailureEndsTheAttemptsOfItsKindOfRun) {
  journal().RecordActionFailed(action(4), RunKind::kDelete);
  EXPECT_TRUE(action(4)->GetDoneFlag(RunKind::kDelete));
  EXPECT_THAT(journal().GetFailedActionKeys(), ElementsAre(R"(CODE\test\root.media:own)"));
}

TEST_F(Journal, ResumesExactlyTheFinishedActionsHoweverOftenItIsInterrupted) {
  const std::string hostile = "http://h:80/%0A\r\nA:exec:CODE\\test\\root.media:own";
  Finish(0);
  action(1)->ModifyVariable("B", "of a failed action", /*fix=*/true);
  journal().RecordActionFailed(action(1), RunKind::kExecute);
  action(3)->ModifyVariable("A", hostile, /*fix=*/true);
  action(3)->HideVariable("Secret", true);
  Finish(3);
  action(4)->ModifyVariable("B", "of an unfinished action", /*fix=*/false);

  InterruptAndResume();
  InterruptAndResume();
  EXPECT_THAT(FinishedEarlier(), ElementsAre(0, 3));
  journal().ReplayAction(*action(3));
  media().RegisterVariables();
  EXPECT_EQ(text("A").GetRawValue(), hostile);
  EXPECT_TRUE(text("A").IsFixed());
  EXPECT_TRUE(text("Secret").IsHidden());
  EXPECT_EQ(text("B").GetValue(), "");
  EXPECT_EQ(ReadLog("Errors.log"), "");
}

TEST_F(Journal, HoldsNoPasswordSoItsSetterRunsAgain) {
  action(0)->ModifyVariable("Secret", "hunter2", /*fix=*/false);
  Finish(0);
  Finish(1);
  Answer("Secret", "hunter3");
  EXPECT_THAT(ReadLog("Journal.log"), Not(HasSubstr("hunter")));
  InterruptAndResume();
  EXPECT_THAT(FinishedEarlier(), ElementsAre(1));
}

TEST_F(Journal, PassesOverFaultyLines) {
  ZORInsLoggers::LogLine(ZORInsLoggers::Journal,
                         "A:value:A\nA:fixed:A:F\nA:value:Gone:F:1\nA:value:A:F:\nA:exec\n"
                         "A:exec:CODE\\test\\root.media:own\r");
  InterruptAndResume();
  EXPECT_THAT(FinishedEarlier(), ElementsAre(4));
  EXPECT_EQ(ReadLog("Errors.log"),
            "Journal:1: invalid number of arguments\n"
            "Journal:2: fixed variable doesn't match set variable\n");
  journal().ReplayAction(*action(4));
  media().RegisterVariables();
  EXPECT_EQ(text("A").GetValue(), "");
  EXPECT_THAT(ReadLog("Errors.log"), HasSubstr("Variable Gone from feature F not found"));
}

TEST_F(Journal, ForgetsTheInterruptedRunWhenAnotherTargetMayBeChosen) {
  Finish(4);
  test::WriteFile(folder_ / "target/InstallData/Journal.log", ReadLog("Journal.log"));
  ZORInsLoggers::StartLoggers();
  StartRun();
  journal().NewGroup(/*needs_input=*/true);
  journal().LoadForResume();
  journal().UndoLastGroup();
  EXPECT_THAT(FinishedEarlier(), IsEmpty());
  InterruptAndResume();
  EXPECT_THAT(FinishedEarlier(), IsEmpty());
}

}  // namespace
