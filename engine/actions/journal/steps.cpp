#include "engine/actions/journal/steps.h"

#include "engine/actions/action.h"
#include "engine/core/exception.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/variables/base_group.h"
#include "engine/variables/types/simple.h"
#include "engine/vocabulary/feature_name.h"
#include "engine/vocabulary/reserved_names.h"

namespace {

ZORInsDB& State() { return ZORInsDB::Require(kJournalModule, /*site=*/2); }

ZORInsMedia& Media() { return *State().GetMedia(); }

ZORInsVariable& Found(const std::shared_ptr<ZORInsVariable>& found, const VariableName& variable) {
  if (found) return *found;
  throw ZORInsError::Exception{
      "Cannot find variable " + variable.name + " from feature " + variable.feature,
      kJournalModule.Fatal()};
}

ZORInsVariable& Registered(const VariableName& variable) {
  return Found(Media().GetVariable(variable.name, variable.feature), variable);
}

ZORInsVariableBaseGroup* RegisteredGroup(const VariableName& variable) {
  return dynamic_cast<ZORInsVariableBaseGroup*>(&Registered(variable));
}

}  // namespace

std::shared_ptr<ZORInsVariable> FindDeclaredVariable(const VariableName& variable) {
  return Media().GetDeclaredVariables().FindByKey(ZORInsFeatureNamePrefix(variable.feature) +
                                                  variable.name);
}

void ZORInsJournalStepFixVariable::Undo() const {
  if (item.empty()) return Registered(variable).SetFixed(false, previous_set_by);
  if (auto* group = RegisteredGroup(variable)) group->SetItemFixed(item, false, previous_set_by);
}

void ZORInsJournalStepSetVariable::Undo() const {
  Registered({previous.GetName(), previous.GetFeature()})
      .ApplySetting(previous, /*allow_fix=*/true);
}

void ZORInsJournalStepSetVariableForAction::Undo() const { Media().PopActionSetting(); }

void ZORInsJournalStepAddResumeText::Undo() const {
  if (const auto summary = Media().GetVariableAs<ZORInsVariableResume>(kResumeVariable)) {
    summary->RemoveLastText();
  }
}

void ZORInsJournalStepMediaStep::Undo() const { Media().PushFrontStep(name); }

void ZORInsJournalStepDBStep::Undo() const {
  if (kind == Kind::kModeDecided) {
    State().UndoModeDecision();
  } else {
    State().SetSelectionChecked(false);
  }
}

void ZORInsJournalStepActionExecuted::Undo() const {
  const auto undone = action.lock();
  if (!undone) return;
  // First, so that a resumed run never counts on work that was taken back.
  if (succeeded) journal_file::Write(journal_file::kFailed, {journal_file::KeyOf(*undone)});
  undone->SetDoneFlag(false, RunKind::kExecute);
  undone->Back();
}

void ZORInsJournalStepHideVariable::Undo() const { Registered(variable).SetHidden(!hidden); }

void ZORInsJournalStepReconfigureVariable::Undo() const {
  Found(FindDeclaredVariable(variable), variable).SetReconfigurable(!reconfigurable);
}

void ZORInsJournalStepAddInGroup::Undo() const {
  if (auto* group = RegisteredGroup(variable)) group->RemoveItem(item);
}

void ZORInsJournalStepEarlyInstall::Undo() const {
  const auto moved = action.lock();
  if (!early || !moved) return;
  moved->SetWhenFirstInstall(Phase::kNormal);
  ZORInsAction::ResetExistingDirectories();
}

void ZORInsJournalStepCreateLock::Undo() const { State().DropLock(key); }

void ZORInsJournalStepResume::Undo() const {
  for (const auto& [key, changes] : loaded.finished) {
    journal_file::Write(journal_file::kFailed, {key});
  }
  loaded = {};
  State().SetIncompleteChoice(ZORInsEnum::IncompleteChoice::kNotAsked);
}
