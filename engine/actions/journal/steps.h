// The changes that the journal can undo.
//
// Steps name variables rather than point at them, and keep no action alive. Undo throws
// ZORInsError::Exception when the installation state or the step's variable is gone.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "engine/actions/journal/journal_file.h"
#include "engine/core/result_code.h"
#include "engine/vocabulary/set_by.h"
#include "engine/vocabulary/setting.h"

class ZORInsAction;
class ZORInsVariable;

inline constexpr ResultModule kJournalModule{8};

// Among all the variables that the current media declares, by exact key. Null when there is none.
std::shared_ptr<ZORInsVariable> FindDeclaredVariable(const VariableName& variable);

struct ZORInsJournalStepFixVariable {
  VariableName variable;
  std::string item;  // Empty for the whole variable.
  ZORInsSetBy previous_set_by;
  void Undo() const;
};

struct ZORInsJournalStepSetVariable {
  ZORInsVariableSetting previous;
  void Undo() const;
};

struct ZORInsJournalStepSetVariableForAction {
  void Undo() const;
};

struct ZORInsJournalStepAddResumeText {
  void Undo() const;
};

struct ZORInsJournalStepMediaStep {
  std::string name;
  void Undo() const;
};

struct ZORInsJournalStepDBStep {
  enum class Kind { kModeDecided, kSelectionChecked } kind;
  void Undo() const;
};

struct ZORInsJournalStepActionExecuted {
  std::weak_ptr<ZORInsAction> action;
  bool succeeded;
  void Undo() const;
};

struct ZORInsJournalStepHideVariable {
  VariableName variable;
  bool hidden;  // As it was set.
  void Undo() const;
};

struct ZORInsJournalStepReconfigureVariable {
  VariableName variable;
  bool reconfigurable;  // As it was set.
  void Undo() const;
};

struct ZORInsJournalStepAddInGroup {
  VariableName variable;
  std::string item;
  void Undo() const;
};

struct ZORInsJournalStepEarlyInstall {
  std::weak_ptr<ZORInsAction> action;
  bool early;
  void Undo() const;
};

struct ZORInsJournalStepCreateLock {
  std::string key;
  void Undo() const;
};

// The choice to resume holds for one target. Going back to choose the target takes it back.
struct ZORInsJournalStepResume {
  InterruptedRun& loaded;
  void Undo() const;
};

using ZORInsJournalStep =
    std::variant<ZORInsJournalStepFixVariable, ZORInsJournalStepSetVariable,
                 ZORInsJournalStepSetVariableForAction, ZORInsJournalStepAddResumeText,
                 ZORInsJournalStepMediaStep, ZORInsJournalStepDBStep,
                 ZORInsJournalStepActionExecuted, ZORInsJournalStepHideVariable,
                 ZORInsJournalStepReconfigureVariable, ZORInsJournalStepAddInGroup,
                 ZORInsJournalStepEarlyInstall, ZORInsJournalStepCreateLock,
                 ZORInsJournalStepResume>;
