// Between the records and the current run: what it inherits from them, and what it adds to them.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/action.h"
#include "engine/actions/journal/journal.h"
#include "engine/core/flag_text.h"
#include "engine/core/logs/loggers.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/records/install_data.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/select_product.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/text/strings.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsEnum::InstallMode;

bool IsProduct(const ZORInsVariableSetting& setting, bool selected) {
  return setting.GetName() == kSelectProductVariable && setting.GetValue() == FlagText(selected);
}

bool IsDeclinedExtraContent(const ZORInsVariableSetting& setting) {
  return setting.GetName() == kExtraContentVariable && setting.GetItem() == kAllItem &&
         setting.GetValue() == FlagText(false);
}

bool IsAskedAgain(const ZORInsVariableSetting& setting, InstallMode mode) {
  switch (mode) {
    case InstallMode::FirstInstall:
      return false;
    case InstallMode::Additional:
      return setting.GetName() == kFinishPanelVariable || IsDeclinedExtraContent(setting);
    case InstallMode::Upgrade:
      return setting.GetName() == kFinishPanelVariable;
    default:
      return IsProduct(setting, /*selected=*/true);
  }
}

// What was left out is on offer again in an additional installation.
void ForgetDeclinedChoices(ZORInsInstallData::Settings& settings) {
  bool extra_content_declined = false;
  for (const auto& setting : settings) extra_content_declined |= IsDeclinedExtraContent(setting);
  settings.EraseIf([&](const ZORInsVariableSetting& setting) {
    return IsProduct(setting, /*selected=*/false) ||
           (extra_content_declined && setting.GetName() == kExtraContentVariable &&
            setting.GetItem() != kAllItem);
  });
}

bool IsOrdinaryItem(const ZORInsVariableSetting& setting) {
  return setting.HasItem() && setting.GetName() != kSelectProductVariable &&
         setting.GetName() != kExtraContentVariable && setting.GetItem() != kAllItem &&
         setting.GetItem() != kNoneItem;
}

}  // namespace

void ZORInsInstallData::AdjustForInstallMode(InstallMode mode) {
  if (mode == InstallMode::Additional) ForgetDeclinedChoices(settings_);
  for (ZORInsVariableSetting& setting : settings_) {
    if (IsAskedAgain(setting, mode)) setting.SetFixed(false);
    if (IsOrdinaryItem(setting)) {
      check_box_items_.emplace_back(setting.GetName(), setting.GetItem(), setting.GetValue(),
                                    setting.GetFeature());
    }
  }
}

void ZORInsInstallData::AddCurrentRun(const ZORInsDB& state) {
  ZORInsMedia& media = *state.GetMedia();
  level_ = media.GetLevel();
  const auto products = media.GetVariableAs<ZORInsVariableSelectProduct>(kSelectProductVariable);
  if (!products) return;

  for (const auto& variable : media.GetVariableTable()) {
    if (!variable->IsFixed() || variable->IsPassword()) continue;
    auto settings = variable == products ? products->GetItemStates() : variable->GetSettings();
    // A copy of a password that an action made stays out of the records, as the password does.
    std::erase_if(settings, [&](const auto& one) { return media.HoldsPassword(one.GetValue()); });
    AddSettings(settings, variable->GetValueCondition(), state.GetInstallMode());
  }
  for (const auto& action : state.GetJournal().GetExecutedActions()) {
    if (action->GetId().empty()) continue;
    executed_actions_.insert(MakeActionKey(action->GetFeatureName(), action->GetId()));
  }
  AddComponents(media, *products);
}

void ZORInsInstallData::AddSettings(const std::vector<ZORInsVariableSetting>& settings,
                                    const std::string& condition, InstallMode mode) {
  for (const ZORInsVariableSetting& setting : settings) {
    ZORInsVariableSetting* held = settings_.Find(setting.GetKey());
    if (!held) {
      if (mode != InstallMode::Reconfig) settings_.Insert(setting.GetKey(), {setting, condition});
    } else if (setting.HasValue() && !IsProduct(setting, /*selected=*/false)) {
      held->ReplaceValue(setting.GetValue());
    }
  }
}

void ZORInsInstallData::AddComponents(ZORInsMedia& media,
                                      const ZORInsVariableSelectProduct& products) {
  const std::string& root = media.GetRootFeature();
  auto& components = components_[level_.GetText()];
  std::set<std::string> outside_products;
  for (const ZORInsFeature* feature : media.GetActiveFeatureList()) {
    if (!feature->GetFeatureId().empty()) outside_products.insert(feature->GetFeatureId());
  }

  for (const ZORInsVariableSetting& product : products.GetItemStates()) {
    if (!IsTrueText(product.GetValue())) continue;
    const std::string& name = product.GetItem();
    ZORInsInstallDataComponent component{.type = ZORInsInstalledComponents::GetComponentType(name),
                                         .media = root,
                                         .features = {},
                                         .description = media.GetFeature(name).GetDescription()};
    for (const ZORInsFeature* feature : media.CollectIncludedFeatures(name)) {
      if (feature->GetFeatureId().empty()) continue;
      outside_products.erase(feature->GetFeatureId());
      component.features += feature->GetFeatureId() + ',';
    }
    // A product that another media installed at this level stays that media's.
    const auto held = components.find(name);
    if (held == components.end() || held->second.media == root) {
      components[name] = std::move(component);
    }
  }

  if (outside_products.empty()) return;
  ZORInsInstallDataComponent& direct = components[kDirectComponentPrefix + root];
  for (std::string& id : ZORInsString::Split(direct.features, ',', /*keep_empty=*/false)) {
    outside_products.insert(std::move(id));
  }
  direct.type = ZORInsInstalledComponents::GetComponentType(root);
  direct.media = root;
  direct.features.clear();
  for (const std::string& id : outside_products) direct.features += id + ',';
}

void ZORInsInstallData::SendToLogListener() const {
  XML::Element report{"UserInt", {{"id", "InstallData"}}};
  for (const ZORInsVariableSetting& setting : settings_) {
    const auto item = XML::Element::Create("Item");
    item->SetAttribute("variable", setting.GetReference());
    item->SetAttribute("value", setting.GetValue());
    item->SetAttribute("fixed", setting.IsFixed());
    item->SetAttribute("source", "internal");
    report.AddChild(item);
  }
  ZORInsLoggers::SendToSocket(report);
}
