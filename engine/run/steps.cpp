// The order of work in an installation. Checker actions may run before every page of panels. After
// the last page come the default actions, the saving of the records, the early and the normal
// actions, the removal of files, and the closing passes.

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/actions/action.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/journal/journal.h"
#include "engine/controllers/controller.h"
#include "engine/core/error_queue.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/modal_dialog.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/media/state/statistics.h"
#include "engine/run/run_loop.h"

namespace {

using ZORInsEnum::IncompleteChoice;
using ZORInsEnum::InstallMode;
using ZORInsEnum::ModalAnswer;

bool RemovesFiles(const ZORInsMedia& media, InstallMode mode) {
  if (mode == InstallMode::Uninstall) return true;
  return mode == InstallMode::Upgrade &&
         media.GetInstallationTypeAttribute("removeUselessFiles") != "false" &&
         !media.GetInstallationTypeAttribute("id").empty();
}

// The first pass after `pass` that admits an action which `pass` does not; beyond kLastPass when
// there is none.
int FindNextWiderPass(const ZORInsMedia& media, InstallMode mode, int pass) {
  int next = kLastPass + 1;
  for (const auto& [name, feature] : media.GetFeatureTable()) {
    for (const auto& action : feature.GetActions()) {
      if (action->GetPhase(mode, pass) == Phase::kAtTheEnd) continue;
      while (action->GetPhase(mode, next - 1) == Phase::kAtTheEnd) --next;
    }
  }
  return next;
}

bool InstallsFiles(const std::shared_ptr<ZORInsAction>& action) {
  return action->GetType() == ActionType::kFile;
}

// A feature installed early installs its files as soon as the run knows its folders, and whether
// it upgrades an installation there: once the panels have fixed TARGET_PATH and every other folder
// that its files go to. Takes those that must wait out of `checkers`.
ActionList TakeOutWaitingFileActions(const ZORInsDB& db, ActionList& checkers) {
  ActionList waiting;
  std::erase_if(checkers, [&](const std::shared_ptr<ZORInsAction>& action) {
    if (!InstallsFiles(action)) return false;
    const bool waits =
        !db.IsModeDecided() || static_cast<const ZORInsActionFile&>(*action).WaitsForFolders();
    if (waits) waiting.push_back(action);
    return waits;
  });
  return waiting;
}

}  // namespace

ZORInsLoop::State ZORInsLoop::NextStep() {
  ZORInsDB& db = ZORInsDB::Require(kModule, kStateSite);
  run_kind_ = RunKind::kExecute;
  try {
    db.PrepareInstallation();
  } catch (const ZORInsDB::IncompleteInstall& incomplete) {
    return AskAboutIncompleteInstall(db, incomplete, incomplete.IsUpgrade());
  }
  // Held, because an action may replace the state's media while the old one's actions still run.
  const std::shared_ptr<ZORInsMedia> media = db.GetMedia();

  ActionList checkers = media->CollectActions(Phase::kChecker);
  ActionList waiting = TakeOutWaitingFileActions(db, checkers);
  if (!checkers.empty()) return ExecuteCheckers(db, checkers);
  if (const VariableList variables = db.GetNextStepVariables(); !variables.empty()) {
    ControllerList controllers;
    for (const auto& variable : variables) {
      controllers.push_back(ZORInsController::CreateController(variable));
    }
    in_panel_part_ = true;
    return ShowControllers(controllers);
  }
  // No panel is left to fix what they wait for: they fail as the installation would.
  if (!waiting.empty()) return ExecuteCheckers(db, waiting, /*fixed=*/false);
  if (db.IsRollbackEnabled()) {
    // Before the default actions, which make the records' folder: a refusal changes nothing.
    db.RefuseFilledTargetFolders();
    if (const ActionList defaults = CollectDefaultActions(*media); !defaults.empty()) {
      return ExecuteActionsWithProgress(defaults);
    }
    db.SaveInstallData();
    ZORInsStatistics::GetInstance().SetBeginInstall();
  }
  in_panel_part_ = false;
  const ActionList actions = CollectActionsAfterPanels(db);
  return actions.empty() ? State::kFinish : ExecuteActionsWithProgress(actions);
}

// Files installed early change the target before its records are saved: the snapshot comes first,
// as it does before the normal actions, so that a kill among them leaves a run to take up.
ZORInsLoop::State ZORInsLoop::ExecuteCheckers(ZORInsDB& db, const ActionList& checkers,
                                              bool fixed) {
  if (std::ranges::any_of(checkers, InstallsFiles)) {
    db.RefuseFilledTargetFolders();
    if (fixed) db.SaveEarlyInstallData();
  }
  return ExecuteActions(checkers);
}

ZORInsLoop::State ZORInsLoop::AskAboutIncompleteInstall(ZORInsDB& db,
                                                        const ZORInsError::Exception& incomplete,
                                                        bool is_upgrade) const {
  const bool resumable = db.GetMedia()->GetInstallationTypeAttribute("reinstall") == "continue";
  // The dialog's own text says what `incomplete` does; the line below says what can be done.
  ZORInsErrorQueue::Push(kEngineCatalog,
                         resumable ? "Install.IncompleteContinue" : "Install.IncompleteRestart", {},
                         ZORInsErrorQueue::User);
  const ZORInsEnum::ModalAnswers answers{no_panel_yet_ ? ModalAnswer::Exit : ModalAnswer::Ignore,
                                         resumable ? ModalAnswer::NotAnError : ModalAnswer::Retry};
  db.SetIncompleteChoice(IncompleteChoice::kNotAsked);
  // An upgrade's run is worded as such, under the key that its preset answer names.
  const std::string kind = is_upgrade ? "Upgrade" : "";
  switch (Ask(std::make_unique<ZORInsModalDialog>(incomplete.what(), kEngineCatalog,
                                                  "IncompleteInstall", kind, incomplete.GetCode(),
                                                  answers, /*show_stacks=*/true))) {
    case ModalAnswer::Retry:
      db.SetIncompleteChoice(IncompleteChoice::kRestart);
      return State::kGoOn;
    case ModalAnswer::NotAnError:
      db.SetIncompleteChoice(IncompleteChoice::kResume);
      db.GetJournal().LoadForResume();
      return State::kGoOn;
    case ModalAnswer::Ignore:
      return State::kRetryStep;
    case ModalAnswer::Exit:
      // Nothing went wrong in this run, whatever code the dialog has set.
      ZORInsCommunication::GetInstance().returnCode = ZORInsEnum::ReturnCode::kCancelled;
      return State::kEnd;
    default:
      return State::kGoOn;
  }
}

ActionList ZORInsLoop::CollectDefaultActions(ZORInsMedia& media) {
  if (std::exchange(default_actions_done_, true)) return {};
  return media.AddDefaultActions();
}

// Also chooses how the actions are to be run.
ActionList ZORInsLoop::CollectActionsAfterPanels(ZORInsDB& db) {
  ZORInsMedia& media = *db.GetMedia();
  for (const Phase phase : {Phase::kEarly, Phase::kNormal}) {
    if (ActionList actions = media.CollectActions(phase); !actions.empty()) return actions;
  }
  if (db.GetInstallMode() == InstallMode::Uninstall) {
    // Holds for the removal action as well: that is what makes it delete every file.
    run_kind_ = RunKind::kDelete;
    if (ActionList actions = media.GetExecutedActions(); !actions.empty()) return actions;
  }
  if (ActionList removal = CollectRemovalAction(db); !removal.empty()) return removal;

  if (!backups_closed_) {
    ZORInsLoggers::LogLine(ZORInsLoggers::Everything,
                           ZORInsLoggers::MakeHeader("Closing InstBkp archives"));
    ZORInsAction::CloseBackupArchives();
    backups_closed_ = true;
  }
  run_kind_ = RunKind::kExecute;
  return CollectNextPass(db);
}

ActionList ZORInsLoop::CollectRemovalAction(ZORInsDB& db) {
  ZORInsMedia& media = *db.GetMedia();
  if (remove_files_done_ || !RemovesFiles(media, db.GetInstallMode())) return {};
  remove_files_done_ = true;
  return media.AddRemoveFilesAction();
}

ActionList ZORInsLoop::CollectNextPass(ZORInsDB& db) {
  ZORInsMedia& media = *db.GetMedia();
  while (next_pass_ <= kLastPass) {
    if (ActionList due = media.CollectActions(Phase::kAtTheEnd, next_pass_); !due.empty()) {
      ++next_pass_;
      return due;
    }
    // Nothing ran, so the conditions that were false still are.
    next_pass_ = FindNextWiderPass(media, db.GetInstallMode(), next_pass_);
  }
  return {};
}
