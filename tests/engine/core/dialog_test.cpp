#include <gmock/gmock.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "engine/controllers/controller.h"
#include "engine/core/pipe_server.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/display.h"
#include "engine/core/ui/modal_dialog.h"
#include "tests/engine/core/logged_test.h"
#include "tests/engine/engine_support.h"

namespace {

using enum ZORInsEnum::ModalAnswer;
using testing::ElementsAre;
using testing::HasSubstr;
using ZORInsEnum::PanelAnswer;
using ZORInsEnum::ReturnCode;

constexpr ResultModule kModule{90};

// Writes down what it is asked to show, and answers Retry. It shows no panel.
class RecordingDisplay : public ZORInsDisplay {
 public:
  void Clear() override { shown += "clear;"; }
  void Exit() override { shown += "exit;"; }
  void ShowProgressInfo(const std::string& text) override { shown += "info " + text + ';'; }
  void ShowProgressLabel(const std::string& text) override { shown += "label " + text + ';'; }
  void AskModalDialog(const ZORInsModalDialog& dialog) override { dialog.GiveModalAnswer(Retry); }

  std::string shown;
};

class ScriptedPanel : public ZORInsController {
 public:
  ScriptedPanel(std::string key, std::function<PanelAnswer()> show)
      : ZORInsController(std::move(key)), show_(std::move(show)) {}

  PanelAnswer Display(ZORInsDisplay&) override { return show_(); }
  ResultCode Check() override { return 0; }
  void Commit() override {}

 private:
  bool SetDefaultValue_impl(bool) override { return false; }

  std::function<PanelAnswer()> show_;
};

class Dialogs : public test::LoggedTest {
 protected:
  void UseCatalog(const std::string& content) {
    test::WriteFile(folder_ / "Own.msg", content);
    setenv("VEKMsgCatalogPath", folder_.path().c_str(), 1);
  }
  ZORInsEnum::ModalAnswer Show(const ZORInsModalDialog& dialog) {
    display_.ShowModalDialog(dialog);
    return engine_.modalChannel.Wait();
  }

  RecordingDisplay display_;
  ZORInsCommunication& engine_ = ZORInsCommunication::GetInstance();
};

TEST_F(Dialogs, MessagesCrossTheThreadsInOrder) {
  const std::jthread engine{[&] {
    engine_.messageQueue.Push<ZORInsMessageProgressBar>(nullptr);
    engine_.messageQueue.Push<ZORInsMessageProgressLabel>("a");
    engine_.messageQueue.Push<ZORInsMessageModalDialog>(
        std::make_unique<ZORInsModalDialog>(kModule.Error(), Retry, false));
    EXPECT_EQ(engine_.modalChannel.Wait(), Retry);
    engine_.messageQueue.Push<ZORInsMessageProgressInfo>("b");
    engine_.messageQueue.Push<ZORInsMessageExit>();
  }};
  while (!display_.shown.ends_with("exit;")) engine_.messageQueue.Pop()->Dispatch(display_);
  EXPECT_EQ(display_.shown, "clear;label a;info b;exit;");
}

TEST_F(Dialogs, APageIsAnsweredByItsLastPanelUnlessOneFails) {
  const auto answer_of = [&](std::vector<std::shared_ptr<ZORInsController>> panels) {
    ZORInsMessageDisplay{std::move(panels)}.Dispatch(display_);
    return engine_.panelChannel.Wait();
  };
  const auto next = std::make_shared<ScriptedPanel>("Next", [] { return PanelAnswer::kNext; });
  const auto back = std::make_shared<ScriptedPanel>("Back", [] { return PanelAnswer::kBack; });
  const auto broken = std::make_shared<ScriptedPanel>(
      "Broken", []() -> PanelAnswer { throw std::runtime_error{"why"}; });

  EXPECT_EQ(answer_of({}), PanelAnswer::kQuit);
  EXPECT_EQ(answer_of({next, back}), PanelAnswer::kBack);
  EXPECT_EQ(answer_of({broken, next}), PanelAnswer::kDisplayFailed);
  EXPECT_THAT(test::TakeQueuedMessages(),
              ElementsAre("why", "Failed to display Controller Broken"));
}

TEST_F(Dialogs, TakeTheErrorQueueIntoTheirStacksAndTheReport) {
  using Queue = ZORInsErrorQueue;
  EXPECT_FALSE(Queue::Push("Cat", "Key", {"é", "b"}, Queue::User));
  Queue::Push("plain", Queue::Tech);
  Queue::Push(ZORInsError::Exception{"thrown", kModule.Error(5)}, Queue::Tech);
  Queue::Push("wrapped", Queue::Tech, kModule.Wrap(-2));
  Queue::Push("withdrawn", Queue::User);
  Queue::Pop();

  const auto report =
      ZORInsModalDialog{"Failed.", kModule.Warning(1), Exit, true}.GetXMLReportElement();
  EXPECT_TRUE(Queue::IsEmpty());
  EXPECT_EQ(report->GetAttributeValue("type"), "warn");
  EXPECT_EQ(report->GetAttributeValue("id"), "005a.0001");
  EXPECT_EQ(report->GetAttributeValue("message"), "Failed.\n\nCat.Key(é, b)");
  EXPECT_EQ(report->GetAttributeValue("techMessage"),
            "plain\nthrown [005a.0005]\nwrapped [fffffffe]");
}

TEST_F(Dialogs, OfferAnswersInAFixedOrderAndNoAbortWhenUninstalling) {
  const auto offered = [](ZORInsEnum::ModalAnswers answers) {
    return ZORInsModalDialog{kModule.Error(), answers, false}.GetAnswers();
  };
  EXPECT_THAT(offered({Ignore, Retry, Abort, Exit, NotAnError}),
              ElementsAre(Exit, Abort, Retry, Ignore, NotAnError));
  test::StartRun("", "", ZORInsEnum::InstallMode::Uninstall);
  EXPECT_THAT(offered({Abort, Retry}), ElementsAre(Exit, Retry));
  EXPECT_THAT(offered({Abort, Exit}), ElementsAre(Exit));
}

TEST_F(Dialogs, UseTheMostSpecificText) {
  UseCatalog(
      "K.Exceptions.id.Text=key and id\nK.Exceptions.Text=key\nExceptions.id.Text=id\n"
      "Exceptions.actWarning.Text=severity\nK.Exceptions.Retry=Again");
  const struct {
    const char *key, *id;
    ResultCode code;
    const char* text;
  } cases[] = {{"K", "id", kModule.Error(), "key and id"},
               {"K", "", kModule.Warning(), "key"},
               {"L", "id", kModule.Warning(), "id"},
               {"", "", kModule.Warning(), "severity"},
               {"L", "", kModule.Error(), "own message"}};
  for (const auto& [key, id, code, text] : cases) {
    EXPECT_EQ(ZORInsModalDialog("own message", "Own", key, id, code, Exit, false).GetMessage(),
              text);
  }
  const ZORInsModalDialog dialog{"Own", "K", kModule.Fatal(), {Exit, Retry}, false};
  EXPECT_EQ(dialog.GetTitle(), "Fatal error");
  EXPECT_EQ(dialog.GetAnswerText(Retry), "Again");
  EXPECT_EQ(dialog.GetAnswerText(Exit), "Quit the installer");
}

TEST_F(Dialogs, ComeFromTheMediaWithButtonsAndParameters) {
  UseCatalog("K.Title=Title\nK.Text=any\nK.TUI.Text={2} of {1}\nK.ok=Fine\nquit=Leave");
  const ZORInsModalDialogXML dialog{
      "Own",
      *test::ParseElement(R"(<R msgKey="K" askForPath="true"><Param value="3"/><Param value="2"/>
          <Button action="ok"/><Button action="ok"/><Button action="x"/><Button action="quit"/></R>)"),
      kModule.Success()};
  EXPECT_THROW(dialog.GetMessage(), ZORInsError::NullPointerException);
  test::StartRun("");
  EXPECT_EQ(dialog.GetTitle() + ": " + dialog.GetMessage(), "Title: 2 of 3");
  EXPECT_THAT(dialog.GetAnswers(), ElementsAre(Exit, Ignore));
  EXPECT_EQ(dialog.GetAnswerText(Ignore), "Fine");
  EXPECT_EQ(dialog.GetAnswerText(Exit), "Leave");
  EXPECT_EQ(dialog.GetAnswerText(Retry), "Try again");
  EXPECT_TRUE(dialog.AskForPath());
}

TEST_F(Dialogs, AreAnsweredByPresetThenByDefaultThenByTheAdministrator) {
  const struct {
    const char *preset, *quiet;
    ResultCode code;
    ZORInsEnum::ModalAnswer answer;
    ReturnCode return_code;
  } cases[] = {{"", "", kModule.Error(), Retry, ReturnCode::kSuccess},
               {"0", "", kModule.Error(), Retry, ReturnCode::kSuccess},
               {"3", "", kModule.Error(), Retry, ReturnCode::kSuccess},
               {" 2x", "1", kModule.Error(), Ignore, ReturnCode::kSuccess},
               {"1", "", kModule.Success(), Exit, ReturnCode::kCancelled},
               {"", "1", kModule.Success(), Ignore, ReturnCode::kSuccess},
               {"", "1", kModule.Warning(), Exit, ReturnCode::kLeftAfterError}};
  for (const auto& [preset, quiet, code, answer, return_code] : cases) {
    SCOPED_TRACE(std::string{preset} + '/' + quiet);
    setenv("ZORAdmPopupValue_Own_K", preset, 1);
    setenv("ZORAdmInstQuietMode", quiet, 1);
    engine_.returnCode = ReturnCode::kSuccess;
    EXPECT_EQ(Show({"Own", "K", code, {Ignore, Exit}, false}), answer);
    EXPECT_EQ(engine_.returnCode, return_code);
  }
  EXPECT_EQ(engine_.panelChannel.Wait(), PanelAnswer::kQuit);
}

TEST_F(Dialogs, APresetRetriesTheSameFailureThreeTimesThenEndsTheRunAsFailed) {
  setenv("ZORAdmPopupValue_Own_K", "1", 1);
  engine_.returnCode = ReturnCode::kSuccess;
  const auto retried = [&](const char* message, ResultCode code) {
    return Show({message, "Own", "K", "", code, Retry, false});
  };
  for (int retry = 1; retry <= 3; ++retry) EXPECT_EQ(retried("A.", kModule.Error()), Retry);
  // Another failure is retried as often, and so is a question whose code is not a failure.
  for (int retry = 1; retry <= 3; ++retry) EXPECT_EQ(retried("B.", kModule.Success()), Retry);
  EXPECT_EQ(engine_.returnCode, ReturnCode::kSuccess);
  EXPECT_EQ(retried("B.", kModule.Success()), Exit);
  EXPECT_EQ(engine_.returnCode, ReturnCode::kLeftAfterError);
  EXPECT_EQ(engine_.panelChannel.Wait(), PanelAnswer::kQuit);
  EXPECT_THAT(ReadLog("Everything.log"),
              HasSubstr("ZORAdmPopupValue_Own_K asked to try again 3 times"));
  unsetenv("ZORAdmPopupValue_Own_K");
}

TEST_F(Dialogs, ArePrintedAndLoggedWhenNobodyIsThere) {
  ZORInsDisplay::SetUnattended();
  testing::internal::CaptureStdout();
  // Nothing to ask: only a failure is told.
  EXPECT_EQ(Show({"Quiet.", kModule.Success(), {}, true}), Ignore);
  EXPECT_EQ(Show({"Told.", kModule.Error(), {}, true}), Ignore);
  ZORInsErrorQueue::Push("detail", ZORInsErrorQueue::Tech);
  ZORInsErrorQueue::Push("advice", ZORInsErrorQueue::User);
  EXPECT_EQ(Show({"Failed.", kModule.Error(), Ignore, false}), Exit);

  const std::string told = "Error\nTold.\n";
  const std::string text = "Error\nFailed.\nadvice\ndetail\n";
  const std::string line(38, '-');
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line + '\n' + told + line + '\n' + text);
  const std::string header =
      "[0-9]{8}T[0-9]{6}[-+][0-9]{4}[|] Modal dialog: ZORAdmPopupValue_Error\n";
  const auto logged = testing::MatchesRegex(header + told + header + text);
  EXPECT_THAT(ReadLog("Everything.log"), logged);
  EXPECT_THAT(ReadLog("Errors.log"), logged);
}

TEST(PipeServer, TakesOverTheErrorQueueAndTheLogs) {
  ZORInsPipeServer server;
  ZORInsPipeServerWrapper::SetPipeServer(&server);
  const auto unanswered =
      testing::ThrowsMessage<std::runtime_error>(HasSubstr("Failed to receive data"));
  EXPECT_THAT([] { ZORInsErrorQueue::Push("text", ZORInsErrorQueue::User); }, unanswered);
  EXPECT_THAT([] { ZORInsLoggers::LogLine(ZORInsLoggers::Errors, "text"); }, unanswered);
  EXPECT_THAT([] { ZORInsErrorQueue::Clear(); },
              testing::ThrowsMessage<std::runtime_error>(HasSubstr("not implemented")));
  ZORInsPipeServerWrapper::SetPipeServer(nullptr);
  EXPECT_TRUE(ZORInsErrorQueue::IsEmpty());
}

}  // namespace
