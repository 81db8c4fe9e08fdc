// Running a group of actions: each is logged, answered and journaled before the next one starts.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/actions/action.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/journal/journal.h"
#include "engine/controllers/status/progress_bar.h"
#include "engine/core/environment.h"
#include "engine/core/error_queue.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/stopwatch.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/message.h"
#include "engine/core/ui/modal_dialog.h"
#include "engine/core/ui/progress_bar.h"
#include "engine/media/state/db.h"
#include "engine/run/run_loop.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsEnum::ModalAnswer;
using ZORInsEnum::ResultStatus;
using ZORInsEnum::ReturnCode;

constexpr unsigned kExecuteActionsSite = 1061;

// Shows the progress of `actions` for as long as it lives.
class ProgressPanel {
 public:
  explicit ProgressPanel(const ActionList& actions) {
    std::int64_t duration = 0;
    std::uint64_t size = 0;
    for (const auto& action : actions) {
      duration += action->GetDuration();
      size += action->GetDiskSpace();
    }
    ZORInsCommunication::GetInstance().messageQueue.Push<ZORInsMessageProgressBar>(
        std::make_shared<ZORInsControllerProgressBar>(duration, size));
  }
  ProgressPanel(const ProgressPanel&) = delete;
  ProgressPanel& operator=(const ProgressPanel&) = delete;
  ~ProgressPanel() { ZORInsProgressBar::DeleteProgressBar(); }
};

// The removal of files stays too: an uninstallation that dropped the records and left every file
// would leave a folder that no run takes up. So the switch also gets an uninstallation past a
// whenDelete program that hangs.
bool IsLeftOutForDebugging(const ZORInsAction& action) {
  static const bool only_files = IsSwitchOn(kOnlyFileActionsSwitch);
  constexpr ActionType kKept[] = {ActionType::kFile, ActionType::kAddVariableInGroup,
                                  ActionType::kRemoveFiles};
  return only_files && std::ranges::find(kKept, action.GetType()) == std::end(kKept);
}

bool WasDoneByInterruptedRun(const ZORInsDB& db, const ZORInsAction& action) {
  return db.GetIncompleteChoice() == ZORInsEnum::IncompleteChoice::kResume &&
         !action.IsRerunOnResume() && db.GetJournal().WasExecuted(action);
}

void LogStart(const ZORInsAction& action, RunKind kind) {
  constexpr const char* kVerbs[] = {"Executing ", "Deleting ", "Copying "};
  const std::string text =
      kVerbs[static_cast<int>(kind)] + action.GetTagName() + ' ' + action.GetJournalKey();
  ZORInsLoggers::LogLine(ZORInsLoggers::Actions, ZORInsLoggers::MakeHeader(text));
}

std::string DescribeDuration(std::chrono::microseconds elapsed) {
  using namespace std::chrono_literals;
  return elapsed < 1s ? std::to_string(elapsed / 1ms) + "ms" : std::to_string(elapsed / 1s) + "s";
}

const char* DescribeSeverity(ResultCode code) {
  constexpr const char* kWords[] = {"ok", "warning", "error", "fatal"};
  const Severity severity = SeverityOf(code);
  return severity <= Severity::kFatal ? kWords[static_cast<unsigned>(severity)] : "default";
}

void AnnounceActions(const ActionList& actions) {
  if (!ZORInsLoggers::IsSocketEnabled()) return;
  XML::Element element{"Actions", {{"count", std::to_string(actions.size())}}};
  for (const auto& action : actions) action->AddDescription(element);
  ZORInsLoggers::SendToSocket(element);
}

void AnnounceResult(const ZORInsAction& action, ResultCode code) {
  if (!ZORInsLoggers::IsSocketEnabled()) return;
  const std::string& feature = action.GetFeatureName();
  const std::string& id = action.GetId().empty() ? feature : action.GetId();
  ZORInsLoggers::SendToSocket(XML::Element{
      "ActionDone", {{"feature", feature}, {"id", id}, {"success", DescribeSeverity(code)}}});
}

// Whether every action recorded so far failed, and each only ran a program of the media, whose
// changes, if any, the installer can neither resume nor roll back: a program that writes its
// output to a file leaves a change that the records keep.
bool ChangedNothing(const ZORInsJournal& journal) {
  const std::vector<std::shared_ptr<ZORInsAction>> recorded = journal.GetExecutedActions();
  if (recorded.empty() || recorded.size() != journal.GetFailedActionKeys().size()) return false;
  return std::ranges::all_of(recorded, [](const std::shared_ptr<ZORInsAction>& action) {
    return action->FailedUnchanged() ||
           (action->GetType() == ActionType::kLaunchApp && action->GetAttribute("output").empty());
  });
}

}  // namespace

ZORInsLoop::State ZORInsLoop::ExecuteActionsWithProgress(const ActionList& actions) {
  const ProgressPanel panel{actions};
  const State state = ExecuteActions(actions);

  // Software management offers its operations again and again.
  const ZORInsDB& db = ZORInsDB::Require(kModule, kExecuteActionsSite);
  if (db.GetInstallMode() == ZORInsEnum::InstallMode::SoftwareMgt && !db.IsSingleOperation()) {
    for (const auto& action : actions) action->SetDoneFlag(false, RunKind::kExecute);
  }
  return state;
}

ZORInsLoop::State ZORInsLoop::ExecuteActions(const ActionList& actions) {
  ZORInsDB& db = ZORInsDB::Require(kModule, kExecuteActionsSite);
  AnnounceActions(actions);
  for (const auto& action : actions) {
    do {
      if (const State state = ExecuteAction(db, action); state != State::kStay) return state;
    } while (!action->GetDoneFlag(run_kind_));
  }
  return State::kGoOn;
}

ZORInsLoop::State ZORInsLoop::ExecuteAction(ZORInsDB& db,
                                            const std::shared_ptr<ZORInsAction>& action) {
  ZORInsCommunication& communication = ZORInsCommunication::GetInstance();
  ZORInsErrorQueue::Clear();
  LogStart(*action, run_kind_);
  const ZORInsStopwatch stopwatch;
  communication.BeginAction(action->GetDuration(), action->GetDiskSpace());

  const std::optional<ResultCode> result = Perform(db, action);
  // The action may have stopped half way, so the journal must not have it; unless it was past the
  // point from which it could only finish, and so has ended as it says.
  if (communication.DropLateExitRequest()) TellOfLateExitRequest();
  if (communication.GetExitInstaller()) return Cancel(db);

  ZORInsLoggers::LogLine(
      ZORInsLoggers::Actions,
      result ? "  Duration: " + DescribeDuration(stopwatch.GetElapsed()) : "  Not executed.");
  const ResultCode code = result.value_or(kModule.Success());
  AnnounceResult(*action, code);

  auto dialog = action->BuildResultDialog(code, communication.modalChannel);
  const ModalAnswer answer = dialog ? Ask(std::move(dialog)) : communication.modalChannel.Wait();
  return RecordOutcome(db, action, code, answer);
}

std::optional<ResultCode> ZORInsLoop::Perform(ZORInsDB& db,
                                              const std::shared_ptr<ZORInsAction>& action) {
  if (action->IsDeclarationOnly()) {
    db.AddActionByType(action);
    return kModule.Success();
  }
  if (IsLeftOutForDebugging(*action)) return std::nullopt;
  if (WasDoneByInterruptedRun(db, *action)) {
    db.GetJournal().ReplayAction(*action);
    return std::nullopt;
  }
  if (run_kind_ == RunKind::kFillCache) {
    return dynamic_cast<ZORInsActionFile&>(*action).FillCache(fill_cache_folder_);
  }
  if (run_kind_ != RunKind::kDelete) return action->Execute();
  removal_begun_ = true;
  return action->Delete();
}

ZORInsLoop::State ZORInsLoop::RecordOutcome(ZORInsDB& db,
                                            const std::shared_ptr<ZORInsAction>& action,
                                            ResultCode code, ModalAnswer answer) {
  ZORInsCommunication& communication = ZORInsCommunication::GetInstance();
  if (answer == ModalAnswer::Retry) {
    communication.EndAction(/*completed=*/false);
    return State::kStay;
  }

  const bool ignored = answer == ModalAnswer::None || answer == ModalAnswer::Ignore;
  const bool failed =
      ignored ? SeverityOf(code) >= Severity::kError : answer != ModalAnswer::NotAnError;
  if (failed) {
    db.GetJournal().RecordActionFailed(action, run_kind_);
  } else {
    db.GetJournal().RecordActionExecuted(action, run_kind_);
  }

  if (answer == ModalAnswer::Exit) {
    quit_unchanged_ = ChangedNothing(db.GetJournal());
    db.SetResultStatus(ResultStatus::kErrors);
    // Quitting at a question of software management, such as the one about programs that still
    // run, refuses the operation with nothing changed; an error keeps its own code.
    if (db.GetInstallMode() == ZORInsEnum::InstallMode::SoftwareMgt &&
        SeverityOf(code) < Severity::kError) {
      communication.returnCode = ReturnCode::kFailed;
    }
    SetReturnCodeIfUnset(ReturnCode::kCancelled);
    return State::kEnd;
  }
  if (answer == ModalAnswer::Abort) return State::kAbort;
  if (ignored && in_panel_part_ && !IsSuccess(code)) {
    if (!failed || !db.IsSilent()) return State::kRetryStep;
    db.SetResultStatus(ResultStatus::kErrors);
    communication.returnCode = ReturnCode::kFailed;
    return State::kEnd;
  }
  communication.EndAction(/*completed=*/true);
  return State::kStay;
}
