// Variables decide which features take part, and features bring variables and give them values. The
// registration goes round that circle until nothing moves.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/actions/journal/journal.h"
#include "engine/core/exception.h"
#include "engine/core/flag_text.h"
#include "engine/core/logs/loggers.h"
#include "engine/media/description/media.h"
#include "engine/media/records/install_data.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/state/db.h"
#include "engine/variables/base_group.h"
#include "engine/variables/base_string.h"
#include "engine/vocabulary/feature_name.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsEnum::InstallMode;
using SetBy = ZORInsVariable::SetBy;

constexpr unsigned kRegistrationSite = 828;

// Returns whether the group gained an item.
bool AddItems(const ZORInsAddInGroup& addition, ZORInsVariable& variable) {
  if (variable.IsFixed()) return false;
  auto* group = dynamic_cast<ZORInsVariableBaseGroup*>(&variable);
  if (!group) {
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors, "Variable " + variable.GetName() +
                                                      " is not a group. Cannot add an item to it.");
    return false;
  }
  bool added = false;
  for (const auto& item : addition.GetItems())
    added |= group->AddItem(*item, addition.GetMsgCatalog());
  return added;
}

bool IsMeantFor(const ZORInsVariableSetting& setting, InstallMode mode) {
  using enum ZORInsVariableSetting::Modes;
  return setting.GetModes() != (mode == InstallMode::Upgrade ? kStandalone : kUpgrade);
}

// Returns whether the setting fixed the variable.
bool Apply(const ZORInsVariableSetting& setting, ZORInsVariable& variable, ZORInsDB& db) {
  const InstallMode mode = db.GetInstallMode();
  const bool recorded = setting.GetSetBy() == SetBy::kPreviousInstall;
  const bool asks_anew = mode != InstallMode::Uninstall && mode != InstallMode::SoftwareMgt;
  if ((recorded && asks_anew && variable.IsVolatile()) || !IsMeantFor(setting, mode)) return false;

  const bool stays_open = recorded && mode == InstallMode::Reconfig && variable.IsReconfigurable();
  const SetBy previous = variable.GetSetBy();
  if (!variable.ApplySetting(setting, /*allow_fix=*/!stays_open)) return false;
  db.GetJournal().RecordFixGroupVariable(variable, /*item=*/"", previous);
  return true;
}

XML::Element& AppendCounted(XML::Element& parent, const char* name, std::size_t count) {
  const auto child = XML::Element::Create(name);
  child->SetAttribute("count", std::to_string(count));
  parent.AddChild(child);
  return *child;
}

std::shared_ptr<XML::Element> DescribeFeature(const ZORInsFeature& feature, std::size_t set_order) {
  const auto element = XML::Element::Create("Feature");
  element->SetAttribute("name", feature.GetName());
  element->SetAttribute("level", feature.GetVersion());
  element->SetAttribute("setOrder", std::to_string(set_order));
  element->SetAttribute("actionOrder", std::to_string(feature.GetOrder()));
  return element;
}

std::shared_ptr<XML::Element> DescribeVariable(const ZORInsVariable& variable) {
  const auto element = XML::Element::Create("Variable");
  element->SetAttribute("name", variable.GetName());
  element->SetAttribute("feature", variable.GetFeature());
  element->SetAttribute("fixed", variable.IsFixed());
  element->SetAttribute("hidden", variable.IsHidden());
  element->SetAttribute("reconf", variable.IsReconfigurable());
  element->SetAttribute("volatile", variable.IsVolatile());
  element->SetAttribute("setBy", ZORInsVariable::SetByToString(variable.GetSetBy()));
  variable.WriteValueXML(*element);
  return element;
}

}  // namespace

void ZORInsMedia::RegisterVariables() {
  ZORInsDB::Require(kModule, kRegistrationSite);
  NameSet early;
  NameSet groups_not_found;
  std::size_t passes_without_gain = 0;
  for (bool first = true, moved = true; moved; first = false) {
    const std::size_t features_before = action_order_.size();
    OrderFeatures(early);
    FillVariableTable();
    const bool gained = ApplyDeclarations(groups_not_found);
    moved = gained || action_order_.size() != features_before;
    if ((first || moved) && ZORInsLoggers::IsSocketEnabled()) SendUpdateReport();

    // A feature whose own variables rule it out would come and go for ever.
    passes_without_gain = gained ? 0 : passes_without_gain + 1;
    if (passes_without_gain > 2 * features_.size() + 1) {
      throw ZORInsError::Exception{"The conditions of the features contradict each other.",
                                   kModule.Fatal()};
    }
  }
  for (const std::string& group : groups_not_found) {
    if (!missing_groups_told_.insert(group).second) continue;
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors,
                           "No group variable " + group + " to add the items of AddInGroup to.");
  }
  MarkEarlyFeatures(early);
}

void ZORInsMedia::FillVariableTable() {
  variables_.Clear();
  for (const ZORInsFeature* feature : action_order_) {
    for (const auto& variable : feature->GetVariableNodes()) {
      if (variables_.Insert(variable)) continue;
      const std::string& first = variables_.FindByKey(variable->MakeKey())->GetFeature();
      const std::string places = first == variable->GetFeature()
                                     ? "twice in feature " + first
                                     : "in features " + first + " and " + variable->GetFeature();
      throw ZORInsError::Exception{"Variable \"" + variable->GetName() + "\" is declared " + places,
                                   kModule.Fatal()};
    }
  }
  for (const auto& variable : built_in_variables_) variables_.Insert(variable);
}

// All conditions are read before anything changes. Until one fixes the variable, a later setting
// wins: the records over actions, actions over features, and a feature over those it includes.
bool ZORInsMedia::ApplyDeclarations(NameSet& groups_not_found) {
  ZORInsDB& db = ZORInsDB::Require(kModule, kRegistrationSite);
  std::vector<const ZORInsVariableSetting*> settings;
  std::vector<const ZORInsAddInGroup*> additions;
  for (auto last = set_order_.rbegin(); last != set_order_.rend(); ++last) {
    const ZORInsFeature* feature = *last;
    for (const auto& setting : feature->GetConditionalGroupItems()) {
      if (setting.EvaluateCondition(*this)) settings.push_back(&setting);
    }
    for (const auto& addition : feature->GetConditionalEntries()) {
      if (addition.IsConditionTrue(*this)) additions.push_back(&addition);
    }
  }
  for (const auto& setting : action_settings_) settings.push_back(&setting);
  for (const auto& setting : db.GetInstallData().GetSettings()) {
    if (setting.EvaluateCondition(*this)) settings.push_back(&setting);
  }
  for (const auto& item : db.GetInstallData().GetCheckBoxItems()) additions.push_back(&item);

  bool changed = false;
  groups_not_found.clear();
  for (const ZORInsAddInGroup* addition : additions) {
    if (const auto variable = variables_.FindByKey(addition->GetName())) {
      changed |= AddItems(*addition, *variable);
    } else {
      groups_not_found.insert(addition->GetName());
    }
  }
  for (const ZORInsVariableSetting* setting : settings) {
    if (const auto variable = GetVariable(setting->GetName(), setting->GetFeature())) {
      changed |= Apply(*setting, *variable, db);
    }
  }
  return changed;
}

std::shared_ptr<ZORInsVariable> ZORInsMedia::GetVariable(const std::string& name,
                                                         const std::string& feature) const {
  for (const std::string* family : {&feature, &root_feature_}) {
    if (auto found = variables_.FindByKey(ZORInsFeatureNamePrefix(*family) + name)) return found;
  }
  return variables_.FindByName(name);
}

std::vector<std::string> ZORInsMedia::GetSelectedProductFeatures() const {
  const auto products = GetVariable(kSelectProductVariable);
  if (!products || products->GetType() != ZORInsVariable::Type::SelectProduct) return {};
  std::set<std::string> types;
  for (const ZORInsVariableSetting& product : products->GetSettings()) {
    if (IsTrueText(product.GetValue())) {
      types.insert(ZORInsInstalledComponents::GetComponentType(product.GetItem()));
    }
  }
  return {types.begin(), types.end()};
}

void ZORInsMedia::SendUpdateReport() const {
  XML::Element update{"Update"};
  XML::Element& features = AppendCounted(update, "Features", set_order_.size());
  for (std::size_t index = 0; index < set_order_.size(); ++index) {
    features.AddChild(DescribeFeature(*set_order_[index], index));
  }
  XML::Element& variables = AppendCounted(update, "Variables", variables_.size());
  for (const auto& variable : variables_) variables.AddChild(DescribeVariable(*variable));
  update.AddChild(XML::Element::Create("SetVariables"));
  ZORInsLoggers::SendToSocket(update);
}

std::vector<std::string> ZORInsMedia::GetPasswords() const {
  std::vector<std::string> passwords;
  for (const auto& variable : variables_.Passwords()) {
    passwords.push_back(static_cast<const ZORInsVariableBaseString&>(*variable).GetRawValue());
  }
  return passwords;
}

bool ZORInsMedia::HoldsPassword(std::string_view text) const {
  for (const auto& variable : variables_.Passwords()) {
    const std::string value = static_cast<const ZORInsVariableBaseString&>(*variable).GetRawValue();
    if (value.empty()) continue;
    if (text == value ||
        (value.size() >= kShortestFoundPassword && text.find(value) != std::string_view::npos)) {
      return true;
    }
  }
  return false;
}
