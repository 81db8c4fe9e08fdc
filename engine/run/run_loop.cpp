#include "engine/run/run_loop.h"

#include <cctype>
#include <exception>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/actions/files/backups.h"
#include "engine/actions/journal/journal.h"
#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/display.h"
#include "engine/core/ui/message.h"
#include "engine/core/ui/modal_dialog.h"
#include "engine/core/ui/screen_line.h"
#include "engine/media/state/db.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsEnum::ModalAnswer;
using ZORInsEnum::ResultStatus;
using ZORInsEnum::ReturnCode;

// Its text, without the line end that some have.
std::string ReasonOf(const std::exception& error) {
  std::string reason = error.what();
  while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) {
    reason.pop_back();
  }
  return reason;
}

// On the screen, since the run has ended: the administrator has something left to do.
void TellOfUnfinishedUndo(const std::string& key, const std::vector<std::string>& parameters) {
  const std::string line = EngineMessage(key, parameters);
  ZORInsLoggers::LogLine(ZORInsLoggers::Errors, line);
  SayOnScreen(line);
}

// An undo that fails keeps the records that say an upgrade is under way, with their backups.
void UndoEarlyInstallation(ZORInsDB& db) {
  bool undone = true;
  for (const auto& action : db.GetJournal().GetEarlyInstalledActions()) {
    try {
      undone &= IsSuccess(action->Back());
    } catch (const std::exception&) {
      // The run has failed already, and the other actions still deserve their undo.
      undone = false;
    }
  }
  if (!undone) return;
  try {
    DropUndoneRunBackups();
  } catch (const UndeletedBackups& error) {
    // The records of the unfinished upgrade stay with them, and its rollback deletes them.
    return TellOfUnfinishedUndo("Install.UndoneBackupsKept", {error.folder, ReasonOf(error)});
  }
  try {
    db.DropEarlyInstallData();
  } catch (const std::exception& error) {
    TellOfUnfinishedUndo("Install.UndoneRecordsKept", {ReasonOf(error)});
  }
}

// Called in a handler: queues what was thrown for the error dialog, and gives its code.
ResultCode QueueFailure() {
  try {
    throw;
  } catch (const ZORInsError::Exception& error) {
    ZORInsErrorQueue::Push(error, ZORInsErrorQueue::User);
    return error.GetCode();
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::User);
    return ZORInsLoop::kModule.Fatal();
  }
}

void MarkFailed(ZORInsDB& db) {
  if (db.GetResultStatus() == ResultStatus::kSuccess) db.SetResultStatus(ResultStatus::kErrors);
}

// A finish panel that asks something is shown before the records are written, because its answers
// go into them, and has told how the run ended: a failure to record that end must say that the run
// is not complete.
std::string DescribeUnrecordedEnd(const std::exception& error) {
  const ZORInsDB* const db = ZORInsDB::GetInstance();
  if (!db || !db->IsFinished()) return error.what();
  std::string key = "Errors.Loop.RecordsUnwritten";
  switch (db->GetInstallMode()) {
    case ZORInsEnum::InstallMode::Upgrade:
      key += ".Upgrade";
      break;
    case ZORInsEnum::InstallMode::Reconfig:
      key += ".Reconfig";
      break;
    case ZORInsEnum::InstallMode::FirstInstall:
    case ZORInsEnum::InstallMode::Additional:
      break;
    default:
      return error.what();
  }
  return EngineMessage(key, {ReasonOf(error)});
}

}  // namespace

void ZORInsLoop::Run() {
  if (command_line_.silent) ZORInsDisplay::SetUnattended();
  try {
    ZORInsLoggers::StartLoggers();
    Walk(Initialize());
  } catch (const std::exception& error) {
    ReportFatal(error.what());
  }
  TellIfReportIsUnwritten();
  // Without them the reason of a failure that came before the target would be lost.
  const ReturnCode code = ZORInsCommunication::GetInstance().returnCode;
  if (code != ReturnCode::kSuccess && code != ReturnCode::kCancelled) ZORInsLoggers::KeepLogs();
  ZORInsCommunication::GetInstance().logFolder = ZORInsLoggers::GetLogFolder();
  ZORInsLoggers::StopLoggers();
  ZORInsCommunication::GetInstance().messageQueue.Push<ZORInsMessageExit>();
}

void ZORInsLoop::Walk(State first) {
  for (State state = first; state != State::kEnd;) state = Advance(state);
  try {
    Conclude();
  } catch (const std::exception& error) {
    return ReportFatal(DescribeUnrecordedEnd(error));
  }
  ShowClosingPanel();
  PrintSummary();
  // A request to stop that came while the run was ending found nothing left to stop.
  const ZORInsCommunication& communication = ZORInsCommunication::GetInstance();
  if (communication.GetExitInstaller() && communication.returnCode == ReturnCode::kSuccess) {
    const std::string line = "The request to stop came too late: the run had finished.";
    ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
    SayOnScreen(line);
  }
}

ZORInsLoop::State ZORInsLoop::Advance(State state) {
  switch (state) {
    case State::kGoOn:
      do state = TryNextStep();
      while (state == State::kStay);
      return state;
    case State::kBack:
      return Back();
    case State::kRetryStep:
      ZORInsDB::Require(kModule, kStateSite).GetJournal().UndoLastGroup();
      return State::kGoOn;
    case State::kAbort:
      ZORInsDB::Require(kModule, kStateSite).SetResultStatus(ResultStatus::kAborted);
      return State::kFinish;
    case State::kFinish:
      return TryFinish();
    default:
      throw ZORInsError::Exception{"Invalid state in Run loop!", kModule.Fatal()};
  }
}

ZORInsLoop::State ZORInsLoop::TryNextStep() {
  // A wait that ended on the exit request, such as the one for a log client, leaves the run here.
  if (ZORInsCommunication::GetInstance().DropLateExitRequest()) TellOfLateExitRequest();
  if (ZORInsCommunication::GetInstance().GetExitInstaller()) {
    return Cancel(ZORInsDB::Require(kModule, kStateSite));
  }
  try {
    return NextStep();
  } catch (const std::exception&) {
    return DisplayModalDialog(EngineMessage("Errors.Loop.FailedToContinue"), QueueFailure());
  }
}

// Every action has had its turn, so there is nothing to retry: the run has failed, and its records
// keep the snapshot from which the next run finishes it.
ZORInsLoop::State ZORInsLoop::TryFinish() {
  try {
    return Finish();
  } catch (const std::exception&) {
    const ResultCode code = QueueFailure();
    MarkFailed(ZORInsDB::Require(kModule, kStateSite));
    ZORInsCommunication::GetInstance().returnCode = ReturnCode::kFailed;
    AskAboutError(EngineMessage("Errors.Loop.FailedToContinue"), code);
    return State::kEnd;
  }
}

ZORInsLoop::State ZORInsLoop::Back() {
  Announce("Back");
  ZORInsJournal& journal = ZORInsDB::Require(kModule, kStateSite).GetJournal();
  // The first page has none before it, so it comes again; the group of its showing must not stay,
  // or the page would count as a second one and offer Back.
  if (journal.IsAtFirstGroup()) {
    journal.UndoLastGroup();
  } else {
    journal.GoBack();
  }
  return State::kGoOn;
}

void ZORInsLoop::Conclude() const {
  ZORInsAction::CloseBackupArchives();
  ZORInsDB* const db = ZORInsDB::GetInstance();
  if (!db) return;
  if (db->IsRollbackEnabled()) return UndoEarlyInstallation(*db);
  if (!db->IsFinished()) {
    MarkFailed(*db);
    SetReturnCodeIfUnset(ReturnCode::kFailed);
  }
  if (quit_unchanged_) {
    try {
      if (db->WithdrawUnchangedRun()) return;
    } catch (const std::exception& error) {
      // The records stay those of an unfinished run, which a rollback takes back.
      ZORInsLoggers::LogLine(ZORInsLoggers::Errors, error.what());
    }
  }
  db->CleanUpTarget();
}

// The target keeps its "incomplete" snapshot, so the backups made so far must be readable.
void ZORInsLoop::ReportFatal(const std::string& text) {
  try {
    ZORInsAction::CloseBackupArchives();
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::User);
  }
  if (ZORInsDB* db = ZORInsDB::GetInstance()) MarkFailed(*db);
  if (ZORInsCommunication::GetInstance().GetExitInstaller()) {
    // A wait or a walk that the request to leave cut short: the request decides how the run ends.
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors, text);
    SetReturnCodeIfUnset(ReturnCode::kCancelled);
    NoteIfCancelledPartWay();
    return;
  }
  DisplayModalDialog(text, kModule.Fatal());
}

ModalAnswer ZORInsLoop::Ask(std::unique_ptr<ZORInsModalDialog> dialog) {
  ZORInsCommunication& communication = ZORInsCommunication::GetInstance();
  communication.messageQueue.Push<ZORInsMessageModalDialog>(std::move(dialog));
  return communication.modalChannel.Wait();
}

ModalAnswer ZORInsLoop::AskAboutError(const std::string& text, ResultCode code) const {
  const bool can_go_on =
      IsSuccess(code) || (SeverityOf(code) == Severity::kWarning && !no_panel_yet_);
  const ZORInsEnum::ModalAnswers answers{can_go_on ? ModalAnswer::Ignore : ModalAnswer::Exit};
  return Ask(std::make_unique<ZORInsModalDialog>(text, code, answers, /*show_stacks=*/true));
}

ZORInsLoop::State ZORInsLoop::DisplayModalDialog(const std::string& text, ResultCode code) const {
  switch (AskAboutError(text, code)) {
    case ModalAnswer::Abort:
      return State::kAbort;
    case ModalAnswer::Ignore:
      return State::kRetryStep;
    case ModalAnswer::Exit:
      if (SeverityOf(code) >= Severity::kError) {
        ZORInsCommunication::GetInstance().returnCode = ReturnCode::kLeftAfterError;
      }
      return State::kEnd;
    default:
      return State::kStay;
  }
}

void ZORInsLoop::SetReturnCodeIfUnset(ReturnCode code) {
  ReturnCode unset = ReturnCode::kSuccess;
  ZORInsCommunication::GetInstance().returnCode.compare_exchange_strong(unset, code);
}

ZORInsLoop::State ZORInsLoop::Cancel(ZORInsDB& db) const {
  db.SetResultStatus(ResultStatus::kAborted);
  SetReturnCodeIfUnset(ReturnCode::kCancelled);
  NoteIfCancelledPartWay();
  return State::kEnd;
}

void ZORInsLoop::NoteIfCancelledPartWay() const {
  ZORInsCommunication& communication = ZORInsCommunication::GetInstance();
  if (removal_begun_ && communication.returnCode == ReturnCode::kCancelled) {
    communication.cancelledPartWay = true;
  }
}

void ZORInsLoop::TellOfLateExitRequest() {
  const std::string line =
      "The request to stop came too late to cancel anything: the operation had gone past the "
      "point from which it can only be finished.";
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
  // An operation on the installed software says it on its result panel, after what it has done.
  ZORInsDB* const db = ZORInsDB::GetInstance();
  if (!db || !db->TellOfLateExitRequest(line)) ZORInsAction::ProgressAddInfo(line);
}

ZORInsLoop::State ZORInsLoop::TellOfUnwrittenReport(const ZORInsDB& db) {
  report_failure_told_ = true;
  return DisplayModalDialog(db.GetXMLReportFailure() + ".", kModule.Error());
}

// A write that failed during the run, and that no later write put right.
void ZORInsLoop::TellIfReportIsUnwritten() {
  ZORInsDB* const db = ZORInsDB::GetInstance();
  if (!db || report_failure_told_ || db->GetXMLReportFailure().empty() || db->WriteXMLReport()) {
    return;
  }
  report_failure_told_ = true;
  AskAboutError(db->GetXMLReportFailure() + ".", kModule.Error());
  SetReturnCodeIfUnset(ReturnCode::kLeftAfterError);
}

void ZORInsLoop::Announce(const char* event) {
  if (ZORInsLoggers::IsSocketEnabled()) ZORInsLoggers::SendToSocket(XML::Element{event});
}
