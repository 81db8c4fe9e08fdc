#include "engine/actions/journal/journal.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <variant>

#include "engine/actions/action.h"
#include "engine/actions/journal/journal_file.h"
#include "engine/actions/journal/steps.h"
#include "engine/core/flag_text.h"
#include "engine/core/logs/loggers.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/state/db.h"
#include "engine/variables/base_string.h"
#include "engine/variables/types/simple.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/path.h"

namespace {

using journal_file::KeyOf;
using journal_file::Write;
using Change = ZORInsJournalVariableRecord;
using SetBy = ZORInsVariable::SetBy;

// The group of all that came before the first page, and the group of that page.
constexpr std::size_t kMinimumDepth = 2;

ZORInsDB& State() { return ZORInsDB::Require(kJournalModule, /*site=*/1); }

ZORInsMedia& Media() { return *State().GetMedia(); }

void LogError(const std::string& line) { ZORInsLoggers::LogLine(ZORInsLoggers::Errors, line); }

// The values that a panel can change.
std::vector<ZORInsVariableSetting> OpenSettings(const ZORInsVariable& variable) {
  std::vector<ZORInsVariableSetting> settings = variable.GetSettings();
  std::erase_if(settings, [](const auto& one) { return !one.HasValue() || one.IsFixed(); });
  return settings;
}

ZORInsJournalStepSetVariable Restoring(const ZORInsVariableSetting& setting) {
  return {ZORInsVariableSetting{setting, /*condition=*/""}};
}

ZORInsJournalStepFixVariable Freeing(const ZORInsVariable& variable) {
  return {VariableName{variable}, /*item=*/"", variable.GetSetBy()};
}

}  // namespace

struct ZORInsJournal::Contents {
  void Add(ZORInsJournalStep step) { groups.back().push_back(std::move(step)); }

  // Oldest first.
  template <typename Step, typename Visitor>
  void ForEach(Visitor visit) const {
    for (const auto& group : groups) {
      for (const ZORInsJournalStep& step : group) {
        if (const Step* wanted = std::get_if<Step>(&step)) visit(*wanted);
      }
    }
  }

  std::vector<std::vector<ZORInsJournalStep>> groups{1};
  std::vector<std::string> pending_media_steps;
  InterruptedRun interrupted_run;
};

ZORInsJournal::ZORInsJournal() : contents_(std::make_unique<Contents>()) {}

ZORInsJournal::~ZORInsJournal() = default;

void ZORInsJournal::NewGroup(bool needs_input) {
  if (!State().IsSilent() && needs_input) {
    Write("N", {std::to_string(contents_->groups.size())});
    contents_->groups.emplace_back();
  }
  for (const std::string& step : std::exchange(contents_->pending_media_steps, {})) {
    contents_->Add(ZORInsJournalStepMediaStep{step});
    Write("S", {step});
  }
}

void ZORInsJournal::AddPendingMedia(const std::vector<std::string>& steps) {
  auto& pending = contents_->pending_media_steps;
  pending.insert(pending.end(), steps.begin(), steps.end());
}

void ZORInsJournal::UndoLastGroup() {
  auto& groups = contents_->groups;
  if (groups.size() < kMinimumDepth) return;
  while (!groups.back().empty()) {
    // Taken off first: should its undo throw, no step is undone twice.
    const ZORInsJournalStep newest = std::move(groups.back().back());
    groups.back().pop_back();
    std::visit([](const auto& step) { step.Undo(); }, newest);
  }
  groups.pop_back();
}

void ZORInsJournal::GoBack() {
  if (IsAtFirstGroup()) return;
  UndoLastGroup();
  UndoLastGroup();
  Write("B", {std::to_string(contents_->groups.size())});
}

bool ZORInsJournal::IsAtFirstGroup() const { return contents_->groups.size() <= kMinimumDepth; }

void ZORInsJournal::RecordUserValues(ZORInsVariable& variable,
                                     const std::function<void()>& commit) {
  if (variable.IsFixed()) return;
  ZORInsDB& state = State();
  for (const auto& setting : OpenSettings(variable)) contents_->Add(Restoring(setting));
  commit();
  for (const auto& setting : OpenSettings(variable)) {
    state.SetUserValue(setting.GetReference(), variable.GetFeature(), setting.GetValue());
    journal_file::WriteValue("U:value", {setting.GetReference(), variable.GetFeature()},
                             variable.HideIfPassword(setting.GetValue()));
  }
}

bool ZORInsJournal::RecordFixVariable(ZORInsVariable& variable) {
  if (variable.IsFixed()) return false;
  contents_->Add(Freeing(variable));
  variable.SetFixed(true, SetBy::kUser);
  Write("U:fixed", {variable.GetName(), variable.GetFeature()});
  return true;
}

void ZORInsJournal::RecordResumeText(const ZORInsVariable& variable, std::string text) {
  if (text.empty()) return;
  const auto summary = Media().GetVariableAs<ZORInsVariableResume>(kResumeVariable);
  if (!summary) return;
  summary->AddText(std::move(text));
  contents_->Add(ZORInsJournalStepAddResumeText{});
  Write("U:resume", {variable.GetName(), variable.GetFeature()});
}

void ZORInsJournal::RecordActionExecuted(const std::shared_ptr<ZORInsAction>& action,
                                         RunKind kind) {
  if (!action) return;
  action->SetDoneFlag(true, kind);
  if (kind == RunKind::kExecute) {
    contents_->Add(ZORInsJournalStepActionExecuted{action, /*succeeded=*/true});
    Write(journal_file::kExecuted, {KeyOf(*action)});
  } else if (kind == RunKind::kDelete) {
    Write("A:del", {KeyOf(*action)});
  }
}

void ZORInsJournal::RecordActionFailed(const std::shared_ptr<ZORInsAction>& action, RunKind kind) {
  if (!action) return;
  action->SetDoneFlag(true, RunKind::kExecute);
  action->SetDoneFlag(true, kind);
  contents_->Add(ZORInsJournalStepActionExecuted{action, /*succeeded=*/false});
  Write(journal_file::kFailed, {KeyOf(*action)});
}

std::vector<std::shared_ptr<ZORInsAction>> ZORInsJournal::GetExecutedActions() const {
  ActionList actions;
  contents_->ForEach<ZORInsJournalStepActionExecuted>([&](const auto& step) {
    if (auto action = step.action.lock()) actions.push_back(std::move(action));
  });
  return actions;
}

std::vector<std::string> ZORInsJournal::GetFailedActionKeys() const {
  std::vector<std::string> keys;
  contents_->ForEach<ZORInsJournalStepActionExecuted>([&](const auto& step) {
    const auto action = step.action.lock();
    if (action && !step.succeeded) keys.push_back(action->GetJournalKey());
  });
  return keys;
}

void ZORInsJournal::RecordSetVariableByAction(const ZORInsVariable& variable,
                                              const std::string& value, bool fix) {
  if (variable.GetKind() == ZORInsVariable::Kind::kGroup || variable.IsFixed()) return;
  ZORInsMedia& media = Media();
  for (const auto& setting : variable.GetSettings()) contents_->Add(Restoring(setting));
  media.PushActionSetting(ZORInsVariableSetting{{.name = variable.GetName(),
                                                 .value = value,
                                                 .feature = variable.GetFeature(),
                                                 .set_by = SetBy::kAction,
                                                 .fixed = fix}});
  contents_->Add(ZORInsJournalStepSetVariableForAction{});
  if (fix) contents_->Add(Freeing(variable));
  journal_file::WriteChange(
      {Change::Kind::kValue, VariableName{variable}, variable.HideIfPassword(value), fix});
}

void ZORInsJournal::RecordHideVariableByAction(ZORInsVariable& variable, bool hide) {
  if (hide == variable.IsHidden()) return;
  RecordHideVariable(variable, hide);
  if (hide) {
    contents_->Add(Freeing(variable));
    variable.SetFixed(true, SetBy::kAction);
  }
  journal_file::WriteChange(
      {Change::Kind::kHidden, VariableName{variable}, FlagText(hide), /*fixed=*/hide});
}

bool ZORInsJournal::RecordReconfigureVariable(const std::string& name, const std::string& feature,
                                              bool reconfigurable) {
  const auto variable = FindDeclaredVariable({name, feature});
  if (!variable) return false;
  const std::string flag = FlagText(reconfigurable);
  if (variable->IsFixed()) {
    LogError("Reconfigure variable (" + flag + "): " + name +
             " won't have any effect. Variable is already fixed.");
  }
  if (variable->IsReconfigurable() != reconfigurable) {
    contents_->Add(ZORInsJournalStepReconfigureVariable{{name, feature}, reconfigurable});
    variable->SetReconfigurable(reconfigurable);
    Write("A:reconfigurable", {name, feature, flag});
  }
  return true;
}

void ZORInsJournal::RecordHideVariable(ZORInsVariable& variable, bool hide) {
  if (hide == variable.IsHidden()) return;
  contents_->Add(ZORInsJournalStepHideVariable{VariableName{variable}, hide});
  variable.SetHidden(hide);
}

void ZORInsJournal::RecordEarlyInstall(const std::shared_ptr<ZORInsAction>& action, bool early) {
  if (!action) return;
  action->SetWhenFirstInstall(early ? Phase::kChecker : Phase::kNormal);
  contents_->Add(ZORInsJournalStepEarlyInstall{action, early});
}

void ZORInsJournal::RecordDatabaseStep() {
  State().MarkModeDecided();
  contents_->Add(ZORInsJournalStepDBStep{ZORInsJournalStepDBStep::Kind::kModeDecided});
}

void ZORInsJournal::RecordSelectionChecked() {
  State().SetSelectionChecked(true);
  contents_->Add(ZORInsJournalStepDBStep{ZORInsJournalStepDBStep::Kind::kSelectionChecked});
}

void ZORInsJournal::RecordAddInGroup(const std::string& name, const std::string& feature,
                                     const std::string& item) {
  contents_->Add(ZORInsJournalStepAddInGroup{{name, feature}, item});
}

void ZORInsJournal::RecordFixGroupVariable(const ZORInsVariable& variable, const std::string& item,
                                           SetBy previous_set_by) {
  contents_->Add(ZORInsJournalStepFixVariable{VariableName{variable}, item, previous_set_by});
}

void ZORInsJournal::RecordCreateLock(const std::string& key, const std::string& lock_name) {
  contents_->Add(ZORInsJournalStepCreateLock{key});
  Write("E:lock", {key, lock_name});
}

std::vector<std::shared_ptr<ZORInsAction>> ZORInsJournal::GetEarlyInstalledActions() const {
  ActionList actions;
  contents_->ForEach<ZORInsJournalStepEarlyInstall>([&](const auto& step) {
    const auto action = step.action.lock();
    std::erase(actions, action);
    if (action && step.early) actions.push_back(action);
  });
  std::ranges::stable_sort(actions, [](const auto& a, const auto& b) { return a->IsAfter(*b); });
  return actions;
}

void ZORInsJournal::LoadForResume() {
  const auto target = Media().GetVariableAs<ZORInsVariableBaseString>(kTargetPathVariable);
  if (!target) return;
  const auto path = ZORInsIO::Path{target->GetValue()} + kInstallDataFolder + kJournalFile;
  contents_->interrupted_run = journal_file::Read(path.GetPath());
  contents_->Add(ZORInsJournalStepResume{contents_->interrupted_run});

  // This run's journal replaces that file before the actions are reached, and may be cut short too.
  for (const auto& [key, changes] : contents_->interrupted_run.finished) {
    std::ranges::for_each(changes, journal_file::WriteChange);
    Write(journal_file::kExecuted, {key});
  }
  for (const auto& [key, mark] : contents_->interrupted_run.appends) {
    journal_file::WriteAppend(key, mark);
  }
  for (const auto& [key, digest] : contents_->interrupted_run.rewrites) {
    journal_file::WriteRewrite(key, digest);
  }
}

bool ZORInsJournal::WasExecuted(const ZORInsAction& action) const {
  const auto& run = contents_->interrupted_run.finished;
  const auto finished = run.find(KeyOf(action));
  return finished != run.end() &&
         std::ranges::count(finished->second, kHiddenPassword, &Change::value) == 0;
}

void ZORInsJournal::ReplayAction(const ZORInsAction& action) {
  const ZORInsMedia& media = Media();
  const auto& run = contents_->interrupted_run.finished;
  const auto finished = run.find(KeyOf(action));
  if (finished == run.end()) return;
  for (const Change& change : finished->second) {
    const auto& [name, feature] = change.variable;
    const auto variable = media.GetVariable(name, feature);
    if (!variable) {
      LogError("Journal: Variable " + name + " from feature " + feature + " not found");
    } else if (change.kind == Change::Kind::kHidden) {
      RecordHideVariableByAction(*variable, IsTrueText(change.value));
    } else {
      RecordSetVariableByAction(*variable, change.value, change.fixed);
    }
  }
}

void ZORInsJournal::TakeUpMarks(const std::string& path) {
  InterruptedRun run = journal_file::Read(path, journal_file::Marks::kOfAll);
  run.finished.clear();
  for (const auto& [key, mark] : run.appends) journal_file::WriteAppend(key, mark);
  for (const auto& [key, digest] : run.rewrites) journal_file::WriteRewrite(key, digest);
  contents_->interrupted_run = std::move(run);
}

void ZORInsJournal::RecordAppend(const ZORInsAction& action, const AppendMark& mark) {
  journal_file::WriteAppend(KeyOf(action), mark);
}

std::optional<AppendMark> ZORInsJournal::InterruptedAppend(const ZORInsAction& action) const {
  const auto& marks = contents_->interrupted_run.appends;
  const auto mark = marks.find(KeyOf(action));
  if (mark == marks.end()) return std::nullopt;
  return mark->second;
}

void ZORInsJournal::RecordRewrite(const ZORInsAction& action, const std::string& digest) {
  journal_file::WriteRewrite(KeyOf(action), digest);
}

std::optional<std::string> ZORInsJournal::InterruptedRewrite(const ZORInsAction& action) const {
  const auto& digests = contents_->interrupted_run.rewrites;
  const auto digest = digests.find(KeyOf(action));
  if (digest == digests.end()) return std::nullopt;
  return digest->second;
}
