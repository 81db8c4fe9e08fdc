// Records what a run changes in its own state, so that Back can undo it and a later run resume it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/actions/journal/journal_file.h"
#include "engine/vocabulary/phase.h"
#include "engine/vocabulary/set_by.h"

class ZORInsAction;
class ZORInsVariable;

// Changes are steps, kept in groups: one for each page that needed input. Most of them also write a
// line to Journal.log, never with a password in it. Steps keep no action alive. Engine thread only.
class ZORInsJournal {
 public:
  ZORInsJournal();
  ~ZORInsJournal();

  // Groups

  // Starts a page: opens a group when the page needs input and the run is not silent, then records
  // the pending media steps.
  void NewGroup(bool needs_input);
  // Media steps taken off since the last NewGroup; undoing the next group gives them back.
  void AddPendingMedia(const std::vector<std::string>& steps);
  // The first group is never undone.
  void UndoLastGroup();
  // Undoes the page being shown and the one before it. Does nothing while IsAtFirstGroup.
  void GoBack();
  bool IsAtFirstGroup() const;

  // An accepted panel, in this order

  // Unless the variable is fixed, calls `commit`, which gives it the administrator's values, and
  // keeps those as user values; Back gives the variable its earlier values again.
  void RecordUserValues(ZORInsVariable& variable, const std::function<void()>& commit);
  // Fixes the variable as set by the user. False when it was fixed already.
  bool RecordFixVariable(ZORInsVariable& variable);
  // Adds the panel's line to the summary; an empty line adds nothing.
  void RecordResumeText(const ZORInsVariable& variable, std::string text);

  // Outcomes of actions. Both set the action's done flag for `kind`.

  void RecordActionExecuted(const std::shared_ptr<ZORInsAction>& action, RunKind kind);
  void RecordActionFailed(const std::shared_ptr<ZORInsAction>& action, RunKind kind);
  // In journal order, failed ones included.
  std::vector<std::shared_ptr<ZORInsAction>> GetExecutedActions() const;
  std::vector<std::string> GetFailedActionKeys() const;

  // Changes made by actions

  // Gives the value to the current media, which applies it at its next RegisterVariables. Does
  // nothing for a group or a fixed variable.
  void RecordSetVariableByAction(const ZORInsVariable& variable, const std::string& value,
                                 bool fix);
  // Hiding also fixes the variable; showing does not free it.
  void RecordHideVariableByAction(ZORInsVariable& variable, bool hide);
  // Looks among the declared variables, by exact key. False when there is none.
  bool RecordReconfigureVariable(const std::string& name, const std::string& feature,
                                 bool reconfigurable);

  // Changes made by the engine. These four make the change as well.

  void RecordHideVariable(ZORInsVariable& variable, bool hide);
  // Moves a file action into the checker phase, or back into the normal one.
  void RecordEarlyInstall(const std::shared_ptr<ZORInsAction>& action, bool early);
  void RecordDatabaseStep();
  void RecordSelectionChecked();

  // For these three the caller has made it. An empty `item` stands for the whole variable.

  void RecordAddInGroup(const std::string& name, const std::string& feature,
                        const std::string& item);
  void RecordFixGroupVariable(const ZORInsVariable& variable, const std::string& item,
                              ZORInsSetBy previous_set_by);
  void RecordCreateLock(const std::string& key, const std::string& lock_name);

  // The actions now marked early, whether they ran or not, each once, in the order of undoing.
  std::vector<std::shared_ptr<ZORInsAction>> GetEarlyInstalledActions() const;

  // Resuming

  // Reads the journal that an interrupted run left in the target and carries it over into this
  // run's. What cannot be read is logged, never thrown.
  void LoadForResume();
  // Whether the interrupted run finished the action. False for one that set a password, which the
  // journal cannot give back.
  bool WasExecuted(const ZORInsAction& action) const;
  // Makes the changes to variables that the action made in the interrupted run.
  void ReplayAction(const ZORInsAction& action);

  // Appending, which a repeated action would do twice

  // Notes, on the disk, where the file ends that the action is about to append to. Throws,
  // naming the journal, the call and the system's words, when it cannot.
  void RecordAppend(const ZORInsAction& action, const AppendMark& mark);
  // Where the file ended that the interrupted run began to append to for the action, which it
  // did not finish.
  std::optional<AppendMark> InterruptedAppend(const ZORInsAction& action) const;
  // Likewise for a rewrite that adds to a value: the digest of what the file is to hold.
  void RecordRewrite(const ZORInsAction& action, const std::string& digest);
  std::optional<std::string> InterruptedRewrite(const ZORInsAction& action) const;
  // For a run that repeats every action of one that a kill stopped, without resuming it: takes the
  // marks of the appends and rewrites, finished ones included, from the journal at `path` into
  // this run's, so that a repeat adds nothing twice. Throws as RecordAppend does.
  void TakeUpMarks(const std::string& path);

 private:
  struct Contents;

  std::unique_ptr<Contents> contents_;
};
