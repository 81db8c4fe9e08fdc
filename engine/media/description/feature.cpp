#include "engine/media/description/feature.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/actions/action.h"
#include "engine/actions/journal/journal.h"
#include "engine/core/xml_access.h"
#include "engine/media/records/install_data.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/select_product.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsEnum::InstallMode;

constexpr ResultModule kModule{12};
constexpr unsigned kCollectSite = 290;
constexpr unsigned kCollectExecutedSite = 328;
constexpr unsigned kSetEarlySite = 437;
constexpr unsigned kClearEarlySite = 444;

constexpr AttributeWord<ZORInsFeatureInclude::EarlyInstall> kEarlyInstalls[] = {
    {"true", ZORInsFeatureInclude::EarlyInstall::kAlways},
    {"firstInstallOnly", ZORInsFeatureInclude::EarlyInstall::kIfNotInstalled},
    {"false", ZORInsFeatureInclude::EarlyInstall::kNever}};

ZORInsFeatureInclude ReadInclude(const XML::Element& element, const std::string& feature) {
  return {.name = element.GetAttributeValue("name"),
          .condition = {element.GetAttributeValue("condition"), feature},
          .early_install = ReadWordAttribute(element, "earlyInstall", kEarlyInstalls)
                               .value_or(ZORInsFeatureInclude::EarlyInstall::kNever)};
}

std::vector<std::string> ReadAlternatives(const XML::Element& element) {
  std::vector<std::string> names;
  for (const auto& child : element.GetChildren()) names.push_back(child->GetAttributeValue("name"));
  std::ranges::sort(names);
  return names;
}

bool SuitsSourceAndInterface(const ZORInsAction& action, const ZORInsDB& db) {
  return action.GetOnlyExecute().Has(db.GetSourceKind()) &&
         action.GetOnlyIfUI().Has(db.GetUIMode());
}

void MergeProducts(const ZORInsVariable& from, ZORInsVariable& into) {
  const auto* source = dynamic_cast<const ZORInsVariableSelectProduct*>(&from);
  auto* destination = dynamic_cast<ZORInsVariableSelectProduct*>(&into);
  if (!source || !destination) return;
  for (const ZORInsItemSelectProduct& product : source->GetItems())
    destination->AddItem(product.name);
}

}  // namespace

ZORInsFeature::ZORInsFeature(std::string name) : name_(std::move(name)) {}

ZORInsFeature::ZORInsFeature(const XML::Element& element, ZORInsMedia& media)
    : name_(element.GetAttributeValue("name")),
      description_(element.GetAttributeValue("description")),
      industry_(element.GetAttributeValue("industry")),
      version_(element.GetAttributeValue("version")),
      feature_id_(element.GetAttributeValue("featureId")),
      app_id_(element.GetAttributeValue("appId")),
      app_brand_(element.GetAttributeValue("appBrand")),
      app_workbench_(element.GetAttributeValue("appWb")),
      extra_content_(GetFlagAttribute(element, "extraContent")),
      condition_(element.GetAttributeValue("condition"), name_) {
  for (const auto& child : element.GetChildren()) {
    const std::string& tag = child->GetName();
    if (tag == "Variables") {
      ReadVariables(*child, media, /*panel_index=*/0);
    } else if (tag == "Actions") {
      ReadActions(*child, media);
    } else if (tag == "IncludeFeature" || tag == "I") {
      includes_.push_back(ReadInclude(*child, name_));
    } else if (tag == "PrerequisiteEither") {
      prerequisites_.push_back(ReadAlternatives(*child));
    }
  }
}

void ZORInsFeature::ReadActions(const XML::Element& parent, ZORInsMedia& media) {
  for (const auto& element : parent.GetChildren()) {
    std::shared_ptr<ZORInsAction> action;
    try {
      action = ZORInsAction::CreateAction(element, media, name_, static_cast<int>(actions_.size()));
    } catch (const ZORInsError::Exception& refusal) {
      throw ZORInsElementRefusal{refusal, element};
    }
    actions_.push_back(action);
    if (!action->GetId().empty()) actions_by_id_.try_emplace(action->GetId(), action);
    if (action->GetType() == ActionType::kFile) file_action_ = action;
  }
}

void ZORInsFeature::ReadVariables(const XML::Element& parent, ZORInsMedia& media,
                                  std::size_t panel_index) {
  for (const auto& element : parent.GetChildren()) {
    if (auto variable = ZORInsVariable::Create({*element, name_, media, panel_index})) {
      AddVariable(std::move(variable));
    } else if (element->GetName() == "Panel") {
      const auto first = std::ssize(variables_);
      ReadVariables(*element, media, panels_.size() + 1);
      if (std::ssize(variables_) > first) {
        panels_.emplace_back(variables_.begin() + first, variables_.end());
      }
    } else if (element->GetName() == "AddInGroup") {
      group_additions_.emplace_back(*element, name_);
    } else {
      try {
        settings_.push_back(ZORInsVariableSetting::ReadSetElement(*element, name_));
      } catch (const ZORInsError::Exception& refusal) {
        throw ZORInsElementRefusal{refusal, element};
      }
    }
  }
}

// The declared value becomes a setting like any other, which also does the fixing. The settings of
// check boxes and products fix only their items, so a group declared fixed gets one more.
void ZORInsFeature::AddVariable(std::shared_ptr<ZORInsVariable> variable) {
  const std::size_t settings_before = settings_.size();
  const bool declared_fixed = variable->IsFixed();
  for (ZORInsVariableSetting& setting : variable->GetSettings()) {
    if (setting.HasValue()) settings_.push_back(std::move(setting));
  }
  if (settings_.size() > settings_before) {
    variable->SetFixed(false, ZORInsVariable::SetBy::kEngine);
    if (declared_fixed && !variable->IsFixed()) {
      settings_.push_back(
          ZORInsVariableSetting{{.name = variable->GetName(), .feature = name_, .fixed = true}});
    }
  }
  variables_.push_back(std::move(variable));
}

VariableList ZORInsFeature::GetPanelVariables(
    const std::shared_ptr<ZORInsVariable>& variable) const {
  const std::size_t index = variable->GetPanelIndex();
  if (index == 0 || index > panels_.size()) return {variable};
  const VariableList& panel = panels_[index - 1];
  if (std::ranges::find(panel, variable) == panel.end()) return {variable};
  VariableList open;
  std::ranges::copy_if(panel, std::back_inserter(open), &ZORInsVariable::NeedsController);
  return open;
}

std::shared_ptr<ZORInsAction> ZORInsFeature::FindAction(const std::string& id) const {
  const auto found = actions_by_id_.find(id);
  return found == actions_by_id_.end() ? nullptr : found->second;
}

std::uint64_t ZORInsFeature::GetActionsDiskSpace() const {
  std::uint64_t bytes = 0;
  for (const auto& action : actions_) bytes += action->GetDiskSpace();
  return bytes;
}

ActionList ZORInsFeature::CollectActions(Phase phase, int pass) const {
  const ZORInsDB& db = ZORInsDB::Require(kModule, kCollectSite);
  const InstallMode mode = db.GetInstallMode();
  // The end of a run also takes up what the earlier phases have left.
  const bool any_phase =
      (phase == Phase::kAtTheEnd || db.IsFinished()) && mode != InstallMode::SoftwareMgt;
  ActionList due;
  for (const auto& action : actions_) {
    if (action->GetDoneFlag(RunKind::kExecute)) continue;
    const Phase own_phase = action->GetPhase(mode, pass);
    if (own_phase == Phase::kNever || (own_phase != phase && !any_phase)) continue;
    if (!SuitsSourceAndInterface(*action, db)) continue;
    if (!action->IsConditionTrue(action->GetTestWithOriginalMedia() ? action->GetMedia()
                                                                    : *db.GetMedia())) {
      continue;
    }
    if (own_phase == Phase::kSkip) {
      db.GetJournal().RecordActionExecuted(action, RunKind::kExecute);
    } else {
      due.push_back(action);
    }
  }
  return due;
}

ActionList ZORInsFeature::CollectExecutedActions() const {
  const ZORInsDB& db = ZORInsDB::Require(kModule, kCollectExecutedSite);
  ActionList executed;
  std::ranges::copy_if(actions_, std::back_inserter(executed), [&](const auto& action) {
    return action->GetType() != ActionType::kFile && !action->GetDoneFlag(RunKind::kDelete) &&
           db.GetInstallData().HasExecutedAction(name_, action->GetId()) &&
           SuitsSourceAndInterface(*action, db);
  });
  return executed;
}

void ZORInsFeature::SetEarlyInstall(bool early) {
  const Phase from = early ? Phase::kNormal : Phase::kChecker;
  if (!file_action_ || file_action_->GetPhase(InstallMode::FirstInstall, 0) != from) return;
  ZORInsDB::Require(kModule, early ? kSetEarlySite : kClearEarlySite)
      .GetJournal()
      .RecordEarlyInstall(file_action_, early);
}

void ZORInsFeature::MergeFrom(ZORInsFeature&& other, ZORInsMedia& media) {
  for (auto& variable : other.variables_) {
    const auto held = std::ranges::find(variables_, variable->GetName(), &ZORInsVariable::GetName);
    if (held != variables_.end()) {
      MergeProducts(*variable, **held);
      continue;
    }
    variable->SetFeature(name_, media);
    variables_.push_back(std::move(variable));
  }
  // What is selected comes from the records alone.
  for (auto& setting : other.settings_) {
    if (setting.GetName() != kSelectProductVariable) settings_.push_back(std::move(setting));
  }
  std::ranges::move(other.group_additions_, std::back_inserter(group_additions_));
  for (const auto& action : other.actions_) {
    if (action->GetId().empty() || !actions_by_id_.try_emplace(action->GetId(), action).second)
      continue;
    action->SetFeature(name_, media);
    actions_.push_back(action);
  }
  std::ranges::move(other.includes_, std::back_inserter(includes_));
}
