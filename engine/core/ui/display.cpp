#include "engine/core/ui/display.h"

#include <atomic>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/environment.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/modal_dialog.h"
#include "engine/core/ui/screen_line.h"
#include "engine/media/state/db.h"
#include "setupbase/io/environment.h"
#include "setupbase/text/strings.h"

namespace {

using ZORInsEnum::ModalAnswer;
using ZORInsEnum::PanelAnswer;

std::atomic<bool> unattended = false;

bool IsUnattended() {
  const ZORInsDB* state = ZORInsDB::GetInstance();
  return unattended || (state != nullptr && state->IsSilent()) || IsSwitchOn("ZORAdmInstQuietMode");
}

// With both stacks, whether or not a front end would show them.
std::string FullText(const ZORInsModalDialog& dialog) {
  std::string text = dialog.GetTitle() + '\n' + dialog.GetMessage();
  for (const std::string& line : dialog.GetUserStack()) text += '\n' + line;
  for (const std::string& line : dialog.GetTechStack()) text += '\n' + line;
  return text;
}

// A warning or a failure goes to the Errors log, where administrators look first, and that log
// copies its lines into the Everything log.
void Record(const ZORInsModalDialog& dialog) {
  if (ZORInsDB* state = ZORInsDB::GetInstance()) state->AddDialogToXMLReport(dialog);
  const ZORInsLoggers::Type log =
      IsSuccess(dialog.GetCode()) ? ZORInsLoggers::Everything : ZORInsLoggers::Errors;
  if (!ZORInsLoggers::IsLoggerEnabled(log)) return;
  ZORInsLoggers::LogLine(log, ZORInsLoggers::MakeHeader("Modal dialog: " + dialog.GetEnvVar()) +
                                  '\n' + FullText(dialog));
}

void Print(const ZORInsModalDialog& dialog) {
  SayOnScreen("--------------------------------------\n" + FullText(dialog));
}

// On the screen too, since a preset's answer comes as unseen as a silent run's.
void Tell(const ZORInsModalDialog& dialog, const std::string& line) {
  const ZORInsLoggers::Type log =
      IsSuccess(dialog.GetCode()) ? ZORInsLoggers::Everything : ZORInsLoggers::Errors;
  if (ZORInsLoggers::IsLoggerEnabled(log)) ZORInsLoggers::LogLine(log, line);
  SayOnScreen(line);
}

std::optional<ModalAnswer> FindPreset(const ZORInsModalDialog& dialog) {
  const std::vector<ModalAnswer>& answers = dialog.GetAnswers();
  const int position = ZORInsString::ToInt(ZORInsEnv::GetEnv(dialog.GetEnvVar()), 0);
  if (position < 1 || position > std::ssize(answers)) return std::nullopt;
  return answers[position - 1];
}

[[noreturn]] PanelAnswer Refuse(const char* kind) {
  throw std::logic_error{std::string{"This front end shows no panel of type "} + kind + '.'};
}

}  // namespace

PanelAnswer ZORInsDisplay::Display(ZORInsControllerBoolean&) { return Refuse("Boolean"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerCheckBoxes&) { return Refuse("CheckBoxes"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerEmail&) { return Refuse("Email"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerEULA&) { return Refuse("EULA"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerExtraContent&) { return Refuse("ExtraContent"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerFinish&) { return Refuse("Finish"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerInfoPanel&) { return Refuse("InfoPanel"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerJava&) { return Refuse("Java"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerNumeric&) { return Refuse("Numeric"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerPassword&) { return Refuse("Password"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerPath&) { return Refuse("Path"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerPort&) { return Refuse("Port"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerRadioButtons&) { return Refuse("RadioButtons"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerResume&) { return Refuse("Resume"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerSelectProduct&) {
  return Refuse("SelectProduct");
}
PanelAnswer ZORInsDisplay::Display(ZORInsControllerText&) { return Refuse("Text"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerURL&) { return Refuse("URL"); }
PanelAnswer ZORInsDisplay::Display(ZORInsControllerProgressBar&) { return Refuse("ProgressBar"); }

void ZORInsDisplay::SendAnswer(PanelAnswer answer) {
  ZORInsCommunication::GetInstance().panelChannel.Post(answer);
}

void ZORInsDisplay::ShowModalDialog(const ZORInsModalDialog& dialog) {
  ZORInsCommunication::GetInstance().modalAnswerText.clear();
  if (dialog.GetAnswers().empty()) {
    // There is nothing to ask, but a failure is told all the same.
    if (!IsSuccess(dialog.GetCode())) {
      Record(dialog);
      Print(dialog);
    }
    return dialog.GiveModalAnswer(ModalAnswer::Ignore);
  }

  Record(dialog);
  const std::optional<ModalAnswer> preset = FindPreset(dialog);
  if (preset != ModalAnswer::Retry) retries_ = 0;
  if (preset) {
    Print(dialog);
    if (preset != ModalAnswer::Retry || MayRetry(dialog)) {
      dialog.GiveModalAnswer(*preset);
    } else {
      dialog.GiveUp();
    }
  } else if (IsUnattended()) {
    Print(dialog);
    dialog.GiveModalAnswer(dialog.GetDefaultAnswer());
  } else {
    AskModalDialog(dialog);
  }
}

void ZORInsDisplay::SetUnattended() { unattended = true; }

bool ZORInsDisplay::MayRetry(const ZORInsModalDialog& dialog) {
  const std::string failure = std::to_string(dialog.GetCode()) + '\n' + FullText(dialog);
  if (failure != retried_failure_) {
    retried_failure_ = failure;
    retries_ = 0;
  }
  const std::string preset = dialog.GetEnvVar();
  if (retries_ == kPresetRetries) {
    Tell(dialog, EngineMessage("PresetRetriesGivenUp", {preset, std::to_string(kPresetRetries)}));
    retries_ = 0;
    return false;
  }
  ++retries_;
  Tell(dialog, EngineMessage("PresetRetry",
                             {preset, std::to_string(retries_), std::to_string(kPresetRetries)}));
  return true;
}
