#include "engine/run/run_loop.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/actions/journal/journal.h"
#include "engine/controllers/values/path.h"
#include "engine/controllers/values/text.h"
#include "engine/core/exception.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/display.h"
#include "engine/core/ui/message.h"
#include "engine/core/ui/modal_dialog.h"
#include "engine/media/description/media.h"
#include "engine/variables/variable.h"
#include "tests/engine/core/logged_test.h"
#include "tests/engine/engine_support.h"

// Lets the tests take the loop one state at a time.
class ZORInsLoopProbe {
 public:
  using State = ZORInsLoop::State;

  // The built-in actions of an installation need a media folder, which the tests' media lacks.
  ZORInsLoopProbe() { loop_.default_actions_done_ = true; }

  State Advance(State state) { return loop_.Advance(state); }
  void Walk(State first) { loop_.Walk(first); }

 private:
  ZORInsLoop loop_{EngineCommandLine{}};
};

namespace {

using State = ZORInsLoopProbe::State;
using testing::ElementsAre;
using testing::ElementsAreArray;
using ZORInsEnum::InstallMode;
using ZORInsEnum::ModalAnswer;
using ZORInsEnum::PanelAnswer;
using ZORInsEnum::ResultStatus;
using ZORInsEnum::ReturnCode;

// Answers from a script, and writes down what it was shown: each panel by its variable's name,
// followed by "<" when it offers Back.
class ScriptedDisplay : public ZORInsDisplay {
 public:
  using ZORInsDisplay::Display;
  PanelAnswer Display(ZORInsControllerText& panel) override { return Answer(panel); }
  PanelAnswer Display(ZORInsControllerPath& panel) override { return Answer(panel); }
  PanelAnswer Display(ZORInsControllerProgressBar&) override { return PanelAnswer::kNext; }
  PanelAnswer Display(ZORInsControllerFinish&) override {
    panels.emplace_back("finish");
    return PanelAnswer::kNext;
  }
  void Clear() override {}
  void Exit() override { exited = true; }
  void ShowProgressInfo(const std::string&) override {}
  void ShowProgressLabel(const std::string&) override {}
  void AskModalDialog(const ZORInsModalDialog& dialog) override {
    offered.push_back(dialog.GetAnswers());
    if (dialog_answers.empty()) {
      ADD_FAILURE() << "An unexpected dialog: " << dialog.GetMessage();
      return dialog.GiveModalAnswer(ModalAnswer::Exit);
    }
    dialog.GiveModalAnswer(dialog_answers.front());
    dialog_answers.pop_front();
  }

  struct Typed {
    PanelAnswer answer;
    std::string text = "typed";
  };
  std::deque<Typed> panel_answers;
  std::deque<ModalAnswer> dialog_answers;
  std::vector<std::string> panels;
  // The answers that each dialog offered, in order.
  std::vector<std::vector<ModalAnswer>> offered;
  bool exited = false;

 private:
  PanelAnswer Answer(ZORInsControllerBaseString& panel) {
    panels.push_back(panel.GetVariable()->GetName() + (panel.IsBackButtonEnabled() ? "<" : ""));
    if (panel_answers.empty()) {
      ADD_FAILURE() << "An unexpected panel: " << panels.back();
      return PanelAnswer::kQuit;
    }
    const Typed typed = panel_answers.front();
    panel_answers.pop_front();
    panel.SetText(typed.text);
    return typed.answer;
  }
};

// The loop runs on an engine thread of its own, while the test's thread is the front end.
class RunLoop : public test::LoggedTest {
 protected:
  RunLoop() { setenv("VEKMsgCatalogPath", folder_.path().c_str(), 1); }
  ~RunLoop() override {
    ZORInsDB::SetInstance(nullptr);
    ZORInsErrorQueue::Clear();
    communication_.returnCode = ReturnCode::kSuccess;
    DrainPanelChannel();
  }

  // A fresh loop over the state that engine_support makes.
  ZORInsDB& Start(const std::string& root_content, InstallMode mode = InstallMode::FirstInstall) {
    DrainPanelChannel();
    probe_ = std::make_unique<ZORInsLoopProbe>();
    display_ = ScriptedDisplay{};
    communication_.returnCode = ReturnCode::kSuccess;
    return test::StartRun(root_content, {}, mode);
  }

  State Advance(State state) {
    State next = State::kStay;
    AsEngine([&] { next = probe_->Advance(state); });
    return next;
  }
  void Walk(State first = State::kGoOn) {
    AsEngine([&] { probe_->Walk(first); });
  }

  static ZORInsDB& Db() { return *ZORInsDB::GetInstance(); }
  static ZORInsVariable& Variable(const std::string& name) {
    return *Db().GetMedia()->GetVariable(name);
  }
  ReturnCode Code() const { return communication_.returnCode; }

  // A TARGET_PATH that holds a file, which a first installation refuses with a warning.
  std::string FullFolder() const {
    test::WriteFile(folder_ / "full/file", "");
    return folder_ / "full";
  }
  static std::string FixedTarget(const std::string& path) {
    return "<Variables><Path name='TARGET_PATH' fixed='true' value='" + path + "'/></Variables>";
  }

  // An Exit answer also posts Quit, for a panel that may be waiting. No panel waits in the run that
  // it ends, and none in a later run must take it.
  void DrainPanelChannel() {
    communication_.panelChannel.Post(PanelAnswer::kNext);
    communication_.panelChannel.Wait();
  }

  ZORInsCommunication& communication_ = ZORInsCommunication::GetInstance();
  ScriptedDisplay display_;
  std::unique_ptr<ZORInsLoopProbe> probe_;

 private:
  template <typename Step>
  void AsEngine(Step step) {
    const std::jthread engine{[&] {
      try {
        step();
      } catch (const std::exception& error) {
        ADD_FAILURE() << "The engine thread threw: " << error.what();
      }
      communication_.messageQueue.Push<ZORInsMessageExit>();
    }};
    while (!display_.exited) communication_.messageQueue.Pop()->Dispatch(display_);
    display_.exited = false;
  }
};

constexpr char kTwoPages[] = "<Variables><Text name='A'/><Text name='B'/></Variables>";

TEST_F(RunLoop, LeavesAPageByItsAnswer) {
  const struct {
    PanelAnswer answer;
    State next;
    bool fixed;
    ReturnCode code;
    ResultStatus status;
  } cases[] = {
      {PanelAnswer::kNext, State::kGoOn, true, ReturnCode::kSuccess, ResultStatus::kSuccess},
      {PanelAnswer::kBack, State::kBack, false, ReturnCode::kSuccess, ResultStatus::kSuccess},
      {PanelAnswer::kQuit, State::kEnd, false, ReturnCode::kCancelled, ResultStatus::kAborted},
  };
  for (const auto& [answer, next, fixed, code, status] : cases) {
    Start(kTwoPages);
    display_.panel_answers = {{answer}};
    EXPECT_EQ(Advance(State::kGoOn), next) << static_cast<int>(answer);
    EXPECT_THAT(display_.panels, ElementsAre("A"));
    EXPECT_EQ(Variable("A").IsFixed(), fixed) << static_cast<int>(answer);
    EXPECT_EQ(Code(), code) << static_cast<int>(answer);
    EXPECT_EQ(Db().GetResultStatus(), status) << static_cast<int>(answer);
  }
}

TEST_F(RunLoop, GoesBackToThePageBefore) {
  Start(kTwoPages);
  display_.panel_answers = {{PanelAnswer::kNext}, {PanelAnswer::kBack}, {PanelAnswer::kNext}};
  EXPECT_EQ(Advance(State::kGoOn), State::kGoOn);
  EXPECT_EQ(Advance(State::kGoOn), State::kBack);
  EXPECT_EQ(Advance(State::kBack), State::kGoOn);
  EXPECT_FALSE(Variable("A").IsFixed());
  EXPECT_EQ(Advance(State::kGoOn), State::kGoOn);
  EXPECT_THAT(display_.panels, ElementsAre("A", "B<", "A"));
}

TEST_F(RunLoop, ShowsTheFirstPageAgainOnBack) {
  Start(kTwoPages);
  display_.panel_answers = {
      {PanelAnswer::kBack}, {PanelAnswer::kNext}, {PanelAnswer::kBack}, {PanelAnswer::kNext}};
  EXPECT_EQ(Advance(State::kGoOn), State::kBack);
  for (const State state : {State::kBack, State::kGoOn, State::kGoOn, State::kBack, State::kGoOn}) {
    Advance(state);
  }
  // The first page never offers Back, however often it comes again.
  EXPECT_THAT(display_.panels, ElementsAre("A", "A", "B<", "A"));
  EXPECT_TRUE(Variable("A").IsFixed());
  EXPECT_TRUE(Db().GetJournal().IsAtFirstGroup());
}

TEST_F(RunLoop, RetriesTheNewestPage) {
  Start(kTwoPages);
  display_.panel_answers = {{PanelAnswer::kNext}, {PanelAnswer::kNext}};
  EXPECT_EQ(Advance(State::kGoOn), State::kGoOn);
  EXPECT_EQ(Advance(State::kRetryStep), State::kGoOn);
  EXPECT_FALSE(Variable("A").IsFixed());
  EXPECT_EQ(Advance(State::kGoOn), State::kGoOn);
  EXPECT_THAT(display_.panels, ElementsAre("A", "A"));
}

TEST_F(RunLoop, AbortsIntoTheFinishAndFinishesAtTheEnd) {
  Start("");
  EXPECT_EQ(Advance(State::kGoOn), State::kFinish);
  EXPECT_EQ(Advance(State::kFinish), State::kEnd);
  EXPECT_TRUE(Db().HasSucceeded());
  EXPECT_EQ(Code(), ReturnCode::kSuccess);

  Start("");
  EXPECT_EQ(Advance(State::kAbort), State::kFinish);
  EXPECT_EQ(Db().GetResultStatus(), ResultStatus::kAborted);
  EXPECT_EQ(Advance(State::kFinish), State::kEnd);
  EXPECT_EQ(Code(), ReturnCode::kFailed);
  // A finish panel that asks nothing tells of the run once its records are written.
  EXPECT_THAT(display_.panels, ElementsAre());
  Walk(State::kEnd);
  EXPECT_THAT(display_.panels, ElementsAre("finish"));
}

TEST_F(RunLoop, RefusesAStateThatIsNoStep) {
  Start("");
  for (const State state : {State::kStay, State::kEnd}) {
    EXPECT_THROW(probe_->Advance(state), ZORInsError::Exception) << static_cast<int>(state);
  }
}

TEST_F(RunLoop, OffersToCorrectAFailedStepOnlyFromAPanel) {
  Start(FixedTarget(FullFolder()));
  display_.dialog_answers = {ModalAnswer::Exit};
  EXPECT_EQ(Advance(State::kGoOn), State::kEnd);
  EXPECT_THAT(display_.offered, ElementsAre(ElementsAre(ModalAnswer::Exit)));

  Start("<Variables><Path name='TARGET_PATH'/></Variables>");
  display_.panel_answers = {{PanelAnswer::kNext, FullFolder()}};
  display_.dialog_answers = {ModalAnswer::Ignore};
  EXPECT_EQ(Advance(State::kGoOn), State::kGoOn);
  EXPECT_EQ(Advance(State::kGoOn), State::kRetryStep);
  EXPECT_THAT(display_.offered, ElementsAre(ElementsAre(ModalAnswer::Ignore)));
  EXPECT_EQ(Advance(State::kRetryStep), State::kGoOn);
  EXPECT_FALSE(Variable("TARGET_PATH").IsFixed());
}

// A program that counts its runs in `count` and fails with an error, whose dialog offers the
// buttons `buttons`.
std::string FailingAction(const std::string& count, const std::string& phase,
                          const std::vector<std::string>& buttons = {"retry", "ok", "abort",
                                                                     "quit"}) {
  std::string rule = "<ReturnCode eq='2' type='error'>";
  for (const std::string& button : buttons) rule += "<Button action='" + button + "'/>";
  return "<Actions><LaunchAppAction whenFirstInstall='" + phase +
         "' exe='\\bin\\sh.exe' forceOSBitMode='64' wait='true' arguments='-c \"echo >>" + count +
         "; exit 2\"'>" + rule + "</ReturnCode></LaunchAppAction></Actions>";
}

TEST_F(RunLoop, TakesTheNextStateFromAFailedAction) {
  const struct {
    const char* phase;
    std::vector<ModalAnswer> answers;
    State next;
    std::size_t runs;
  } cases[] = {
      {"checker", {ModalAnswer::Retry, ModalAnswer::Ignore}, State::kRetryStep, 2},
      {"checker", {ModalAnswer::Abort}, State::kAbort, 1},
      {"checker", {ModalAnswer::Exit}, State::kEnd, 1},
      // Once the panels are done, an ignored failure lets the run go on to its finish.
      {"normal", {ModalAnswer::Ignore}, State::kFinish, 1},
  };
  for (const auto& [phase, answers, next, runs] : cases) {
    const std::string count = folder_ / (phase + std::to_string(static_cast<int>(answers.front())));
    Start(FailingAction(count, phase));
    display_.dialog_answers = {answers.begin(), answers.end()};
    State state = Advance(State::kGoOn);
    while (state == State::kGoOn) state = Advance(state);
    EXPECT_EQ(state, next) << phase << ' ' << static_cast<int>(answers.front());
    EXPECT_EQ(test::ReadFile(count), std::string(runs, '\n'))
        << phase << ' ' << static_cast<int>(answers.front());
  }
}

TEST_F(RunLoop, StoresTheReturnCodeOfEachEnding) {
  const std::string full = FullFolder();
  const struct {
    const char* ending;
    std::string content;
    std::deque<ScriptedDisplay::Typed> panel_answers;
    std::deque<ModalAnswer> dialog_answers;
    ReturnCode code;
    // Nothing for a run that ends before its records are saved: it leaves no result.
    std::optional<ResultStatus> status;
    bool silent = false;
  } cases[] = {
      {"success", "", {}, {}, ReturnCode::kSuccess, ResultStatus::kSuccess},
      {"quit on a panel",
       kTwoPages,
       {{PanelAnswer::kQuit}},
       {},
       ReturnCode::kCancelled,
       ResultStatus::kAborted},
      {"exit after a failed step",
       FixedTarget(full),
       {},
       {ModalAnswer::Exit},
       ReturnCode::kLeftAfterError,
       std::nullopt},
      {"a failing finish",
       "<Variables><Text name='FinishPanel' fixed='true'/></Variables>",
       {},
       {ModalAnswer::Exit},
       ReturnCode::kLeftAfterError,
       ResultStatus::kErrors},
      {"exit after a failed action",
       FailingAction(folder_ / "exit", "normal"),
       {},
       {ModalAnswer::Exit},
       ReturnCode::kLeftAfterError,
       ResultStatus::kErrors},
      {"an ignored failed action",
       FailingAction(folder_ / "ignore", "normal"),
       {},
       {ModalAnswer::Ignore},
       ReturnCode::kFailed,
       ResultStatus::kErrors},
      {"abort after a failed action",
       FailingAction(folder_ / "abort", "normal"),
       {},
       {ModalAnswer::Abort},
       ReturnCode::kFailed,
       ResultStatus::kAborted},
      {"a failed checker that asks nothing, in a silent run",
       FailingAction(folder_ / "silent", "checker", {}),
       {},
       {},
       ReturnCode::kFailed,
       ResultStatus::kErrors,
       true},
  };
  for (const auto& [ending, content, panel_answers, dialog_answers, code, status, silent] : cases) {
    if (silent) {
      Start(content).SetSilent();
    } else {
      Start(content);
    }
    display_.panel_answers = panel_answers;
    display_.dialog_answers = dialog_answers;
    Walk();
    EXPECT_EQ(Code(), code) << ending;
    if (status) {
      EXPECT_EQ(Db().GetResultStatus(), *status) << ending;
    }
    EXPECT_TRUE(display_.dialog_answers.empty()) << ending;
  }
}

TEST_F(RunLoop, EndsAsCancelledOnAnExitRequestAtTheTopOfAStep) {
  // The request cannot be taken back, so it is made in a process of its own.
  EXPECT_EXIT(
      {
        Start(kTwoPages);
        communication_.SetExitInstaller();
        const State state = probe_->Advance(State::kGoOn);
        std::cerr << "state " << static_cast<int>(state) << " code " << to_int(Code()) << " status "
                  << static_cast<int>(Db().GetResultStatus()) << " fixed "
                  << Variable("A").IsFixed();
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "state 6 code 5 status 2 fixed 0");
}

}  // namespace
