// The state machine that drives one run on the engine thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/enums.h"
#include "engine/core/result_code.h"
#include "engine/media/description/feature.h"
#include "engine/run/command_line.h"
#include "engine/vocabulary/phase.h"

class ZORInsController;
class ZORInsDB;
class ZORInsModalDialog;
namespace ZORInsError {
class Exception;
}

class ZORInsLoop {
 public:
  static constexpr ResultModule kModule{5};

  explicit ZORInsLoop(EngineCommandLine command_line) : command_line_(std::move(command_line)) {}

  // The whole run. Reports every failure in a dialog, and always ends by queuing the Exit message.
  void Run();

 private:
  // The unit tests drive the states one by one.
  friend class ZORInsLoopProbe;

  // What the loop does next.
  enum class State {
    kStay = 0,  // Inside an operation: go on with it.
    kGoOn = 1,
    kBack = 2,
    kRetryStep = 3,
    kAbort = 4,
    kFinish = 5,
    kEnd = 6,
  };
  using ControllerList = std::vector<std::shared_ptr<ZORInsController>>;

  // Where the loop names itself when it asks for the installation state.
  static constexpr unsigned kStateSite = 540;

  // run_loop.cpp: the states, the end of the run, and dialogs.

  // Every state from `first` until the end, then what the end of a run leaves.
  void Walk(State first);
  State Advance(State state);
  State TryNextStep();
  State TryFinish();
  static State Back();
  void Conclude() const;
  void ReportFatal(const std::string& text);
  static ZORInsEnum::ModalAnswer Ask(std::unique_ptr<ZORInsModalDialog> dialog);
  // Offers Exit alone, or Ignore alone for a warning that a panel can put right.
  ZORInsEnum::ModalAnswer AskAboutError(const std::string& text, ResultCode code) const;
  State DisplayModalDialog(const std::string& text, ResultCode code) const;
  // Keeps a code that tells of an earlier failure.
  static void SetReturnCodeIfUnset(ZORInsEnum::ReturnCode code);
  State Cancel(ZORInsDB& db) const;
  // Tells the front end, for its last line, when an uninstallation that is cancelled has removed
  // files already: its records say what is left, and the same uninstallation finishes it.
  void NoteIfCancelledPartWay() const;
  static void TellOfLateExitRequest();
  // Whoever asked for the report of --xmlreport reads it: a run whose report cannot be written
  // says so, once, and fails.
  State TellOfUnwrittenReport(const ZORInsDB& db);
  void TellIfReportIsUnwritten();
  // Tells the log listener of an event that has no details.
  static void Announce(const char* event);

  // start_up.cpp and fill_cache.cpp

  State Initialize();
  std::unique_ptr<ZORInsDB> CreateInstallationState();
  State LoadAnswers(ZORInsDB& db) const;
  State FillCache(ZORInsDB& db);

  // steps.cpp: what comes next in an installation.

  // Does the first piece of work that is left; the flags below keep the position between calls.
  State NextStep();
  State AskAboutIncompleteInstall(ZORInsDB& db, const ZORInsError::Exception& incomplete,
                                  bool is_upgrade) const;
  // First refuses a first installation whose files would go to a folder that holds some already.
  // `fixed` when the folders of the file actions among them are fixed.
  State ExecuteCheckers(ZORInsDB& db, const ActionList& checkers, bool fixed = true);
  ActionList CollectDefaultActions(ZORInsMedia& media);
  ActionList CollectActionsAfterPanels(ZORInsDB& db);
  ActionList CollectRemovalAction(ZORInsDB& db);
  ActionList CollectNextPass(ZORInsDB& db);

  // panel_cycle.cpp

  // kGoOn once the values of the step are accepted and journaled.
  State ShowControllers(const ControllerList& controllers);
  // These give kStay when the values are accepted.
  State CheckPresetAnswers(const ZORInsDB& db, const ControllerList& controllers) const;
  State DisplayOneAtATime(ZORInsDB& db, const ControllerList& controllers);
  State DisplayControllers(ZORInsDB& db, const ControllerList& page, bool input_needed);
  State ShowPage(ZORInsDB& db, const ControllerList& page);
  // kRetryStep when the administrator wants to correct the value.
  State CheckValue(ZORInsController& controller, ResultCode refusal) const;

  // action_driver.cpp

  // kGoOn when every action has ended.
  State ExecuteActionsWithProgress(const ActionList& actions);
  State ExecuteActions(const ActionList& actions);
  State ExecuteAction(ZORInsDB& db, const std::shared_ptr<ZORInsAction>& action);
  // Nothing for an action that is passed over.
  std::optional<ResultCode> Perform(ZORInsDB& db, const std::shared_ptr<ZORInsAction>& action);
  State RecordOutcome(ZORInsDB& db, const std::shared_ptr<ZORInsAction>& action, ResultCode code,
                      ZORInsEnum::ModalAnswer answer);

  // finish.cpp

  State Finish();
  void ShowFinishPanel(ZORInsDB& db);
  // The finish panel that asks nothing, once the records are written.
  void ShowClosingPanel();
  void ExecuteFinalActions(ZORInsDB& db);
  // A silent run's last lines, said once its records are written, so that a run whose records
  // cannot be written never says it is complete.
  void PrintSummary() const;

  const EngineCommandLine command_line_;
  bool report_failure_told_ = false;
  RunKind run_kind_ = RunKind::kExecute;
  std::string fill_cache_folder_;
  std::string summary_;
  std::shared_ptr<ZORInsController> closing_panel_;
  // While it holds, an action that does not succeed sends the run back to the last panel.
  bool in_panel_part_ = true;
  bool no_panel_yet_ = true;
  bool default_actions_done_ = false;
  bool remove_files_done_ = false;
  // An action has been run to remove what the installation put in place.
  bool removal_begun_ = false;
  bool backups_closed_ = false;
  // Set where the administrator quit at the outcome of the run's first actions, each of which only
  // ran a program of the media: the installer has changed nothing in the target.
  bool quit_unchanged_ = false;
  int next_pass_ = 0;
};
