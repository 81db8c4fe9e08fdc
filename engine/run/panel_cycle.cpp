// Filling in, showing, checking and journaling the panels of one step.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "engine/actions/journal/journal.h"
#include "engine/controllers/controller.h"
#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/message.h"
#include "engine/media/state/db.h"
#include "engine/run/run_loop.h"
#include "engine/variables/types/simple.h"
#include "engine/variables/variable.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsEnum::InstallMode;
using ZORInsEnum::ModalAnswer;
using ZORInsEnum::PanelAnswer;

constexpr unsigned kShowControllersSite = 711;

bool IsExemptFromCheck(const ZORInsVariable& variable, InstallMode mode) {
  // The records hold neither of these, and an uninstallation cannot ask for them.
  if (mode == InstallMode::Uninstall && (variable.IsVolatile() || variable.IsPassword())) {
    return true;
  }
  return variable.IsFixed() && variable.GetSetBy() == ZORInsVariable::SetBy::kPreviousInstall;
}

void AnnouncePage(const std::vector<std::shared_ptr<ZORInsController>>& page) {
  if (!ZORInsLoggers::IsSocketEnabled()) return;
  XML::Element panel{"Panel", {{"visible", "1"}}};
  for (const auto& controller : page) {
    const auto variable = XML::Element::Create("Variable");
    variable->SetAttribute("name", controller->GetVariable()->GetName());
    panel.AddChild(variable);
  }
  ZORInsLoggers::SendToSocket(panel);
}

// A panel may use what those before it hold, and what those that need no input were given.
void IntroduceNeighbours(const std::vector<std::shared_ptr<ZORInsController>>& step) {
  for (std::size_t index = 0; index < step.size(); ++index) {
    std::vector<const ZORInsController*> neighbours;
    for (std::size_t other = 0; other < step.size(); ++other) {
      if (other < index || (other > index && step[other]->IsInputDisabled())) {
        neighbours.push_back(step[other].get());
      }
    }
    step[index]->SetNeighbours(std::move(neighbours));
  }
}

// The result panel of a software-management operation, on the page or not.
const ZORInsVariableResume* FindManagementOutcome(
    const std::vector<std::shared_ptr<ZORInsController>>& page) {
  for (const auto& controller : page) {
    const auto* outcome =
        dynamic_cast<const ZORInsVariableResume*>(controller->GetVariable().get());
    if (outcome && outcome->GetName() == kSoftwareMgtResumeVariable) return outcome;
  }
  return nullptr;
}

}  // namespace

ZORInsLoop::State ZORInsLoop::ShowControllers(const ControllerList& controllers) {
  ZORInsDB& db = ZORInsDB::Require(kModule, kShowControllersSite);
  if (controllers.empty()) {
    throw ZORInsError::Exception{"No Controllers to display.", kModule.Fatal()};
  }
  bool input_needed = false;
  for (const auto& controller : controllers) input_needed |= !controller->SetDefaultValue();
  IntroduceNeighbours(controllers);
  ZORInsJournal& journal = db.GetJournal();
  journal.NewGroup(input_needed);

  State state = CheckPresetAnswers(db, controllers);
  if (state != State::kStay) return state;
  state = input_needed && db.GetUIMode() != ZORInsEnum::UIMode::kGraphic
              ? DisplayOneAtATime(db, controllers)
              : DisplayControllers(db, controllers, input_needed);
  if (state != State::kStay) return state;

  Announce("Next");
  for (const auto& controller : controllers) {
    ZORInsVariable& variable = *controller->GetVariable();
    journal.RecordUserValues(variable, [&controller] { controller->Commit(); });
    const bool fixed_now = journal.RecordFixVariable(variable);
    if (input_needed && fixed_now) journal.RecordResumeText(variable, controller->GetResumeText());
  }
  return State::kGoOn;
}

// No panel lets the administrator correct these, so a wrong one ends the run.
ZORInsLoop::State ZORInsLoop::CheckPresetAnswers(const ZORInsDB& db,
                                                 const ControllerList& controllers) const {
  for (const auto& controller : controllers) {
    if (!controller->IsPresetByAnswer() || !controller->IsInputDisabled()) continue;
    const ZORInsVariable& variable = *controller->GetVariable();
    if (variable.IsFixed() || IsExemptFromCheck(variable, db.GetInstallMode())) continue;
    const State state = CheckValue(*controller, kModule.Error());
    if (state != State::kStay) return state;
  }
  return State::kStay;
}

ZORInsLoop::State ZORInsLoop::DisplayOneAtATime(ZORInsDB& db, const ControllerList& controllers) {
  ControllerList open;
  std::ranges::copy_if(controllers, std::back_inserter(open),
                       [](const auto& controller) { return !controller->IsInputDisabled(); });
  for (std::size_t index = 0; index < open.size();) {
    const State state = DisplayControllers(db, {open[index]}, /*input_needed=*/true);
    if (state == State::kStay) {
      ++index;
    } else if (state == State::kBack && index > 0) {
      --index;
    } else {
      return state;
    }
  }
  return State::kStay;
}

ZORInsLoop::State ZORInsLoop::DisplayControllers(ZORInsDB& db, const ControllerList& page,
                                                 bool input_needed) {
  AnnouncePage(page);
  // A silent run shows no result panel, yet the scripts that manage software need its lines.
  if (const ZORInsVariableResume* outcome = FindManagementOutcome(page); outcome && db.IsSilent()) {
    for (const std::string& line : outcome->GetTexts()) {
      ZORInsCommunication::GetInstance().messageQueue.Push<ZORInsMessageProgressInfo>(line);
    }
  }
  if (!input_needed) return State::kStay;
  for (const auto& controller : page) controller->ExpandDefault();

  const bool shown = !db.IsSilent() && db.GetInstallMode() != InstallMode::Uninstall;
  for (bool accepted = false; !accepted;) {
    if (shown) {
      if (const State state = ShowPage(db, page); state != State::kStay) return state;
    }
    accepted = true;
    for (const auto& controller : page) {
      if (IsExemptFromCheck(*controller->GetVariable(), db.GetInstallMode())) continue;
      const State state = CheckValue(*controller, shown ? kModule.Warning() : kModule.Error());
      if (state == State::kRetryStep) {
        accepted = false;
      } else if (state != State::kStay) {
        return state;
      }
    }
  }
  return State::kStay;
}

ZORInsLoop::State ZORInsLoop::ShowPage(ZORInsDB& db, const ControllerList& page) {
  no_panel_yet_ = false;
  ZORInsCommunication& communication = ZORInsCommunication::GetInstance();
  communication.messageQueue.Push<ZORInsMessageDisplay>(page);
  switch (communication.panelChannel.Wait()) {
    case PanelAnswer::kBack:
      return State::kBack;
    case PanelAnswer::kQuit:
      // Leaving the choice of operation after one that failed ends the run with that failure:
      // nothing is cancelled.
      if (db.GetInstallMode() == ZORInsEnum::InstallMode::SoftwareMgt &&
          db.GetResultStatus() == ZORInsEnum::ResultStatus::kErrors) {
        communication.returnCode = ZORInsEnum::ReturnCode::kFailed;
        return State::kEnd;
      }
      if (!FindManagementOutcome(page)) return Cancel(db);
      // Leaving once an operation has told its outcome cancels nothing: its result stands.
      communication.returnCode = ZORInsEnum::ReturnCode::kSuccess;
      return State::kFinish;
    case PanelAnswer::kDisplayFailed:
      return DisplayModalDialog("Failed to display Controller.", kModule.Fatal());
    default:
      return State::kStay;
  }
}

ZORInsLoop::State ZORInsLoop::CheckValue(ZORInsController& controller, ResultCode refusal) const {
  if (IsSuccess(controller.Check())) return State::kStay;
  ZORInsErrorQueue::Push("Incorrect value for variable " + controller.GetVariable()->GetName(),
                         ZORInsErrorQueue::Tech);
  const std::string text = EngineMessage("Errors.Loop.IncorrectValue", {controller.GetName()});
  switch (AskAboutError(text, refusal)) {
    case ModalAnswer::Exit:
      ZORInsCommunication::GetInstance().returnCode = ZORInsEnum::ReturnCode::kLeftAfterError;
      return State::kEnd;
    case ModalAnswer::NotAnError:
      return State::kStay;
    case ModalAnswer::Abort:
      return State::kAbort;
    default:
      return State::kRetryStep;
  }
}
