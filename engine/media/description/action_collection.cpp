// The lists of actions that the run loop asks a media for.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/action.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/state/db.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/system_info.h"
#include "setupbase/xml/element.h"

namespace {

constexpr unsigned kCollectSite = 563;

void Append(ActionList& actions, const ActionList& more) {
  actions.insert(actions.end(), more.begin(), more.end());
}

void SortForInstalling(ActionList& actions) {
  std::ranges::stable_sort(actions, [](const auto& a, const auto& b) { return *a < *b; });
}

void SortForUndoing(ActionList& actions) {
  std::ranges::stable_sort(actions, [](const auto& a, const auto& b) { return a->IsAfter(*b); });
}

void AppendBuiltIn(ActionList& actions, ZORInsMedia& media, const char* tag,
                   std::vector<XML::Element::Attribute> attributes) {
  attributes.emplace_back("whenFirstInstall", "normal");
  actions.push_back(
      ZORInsAction::CreateAction(std::make_shared<XML::Element>(tag, std::move(attributes)), media,
                                 media.GetRootFeature(), static_cast<int>(actions.size())));
}

}  // namespace

ActionList ZORInsMedia::CollectActions(Phase phase, int pass) {
  ActionList actions;
  for (const ZORInsFeature* feature : action_order_) {
    Append(actions, feature->CollectActions(phase, pass));
  }
  const ZORInsDB& db = ZORInsDB::Require(kModule, kCollectSite);
  if (db.GetInstallMode() == ZORInsEnum::InstallMode::Uninstall) {
    SortForUndoing(actions);
  } else {
    SortForInstalling(actions);
  }
  return actions;
}

ActionList ZORInsMedia::GetExecutedActions() const {
  ActionList actions;
  for (const ZORInsFeature* feature : action_order_) {
    Append(actions, feature->CollectExecutedActions());
  }
  SortForUndoing(actions);
  return actions;
}

ActionList ZORInsMedia::AddDefaultActions() {
  ActionList actions;
  if (type_bits_ == TypeBits::kAddOn) return actions;
  const std::string user = ZORInsSys::GetUsername();
  AppendBuiltIn(actions, *this, "CreateDirAction",
                {{"id", "_CreateInstallDataDir"},
                 {"targetDir", kTargetPathVariable},
                 {"name", kInstallDataFolder},
                 {"writeRightsFor", user}});
  // The spelling is that of the callers who set it.
  const std::string repository = ZORInsEnv::GetEnv("ZOR_Online_Installation_Caf_Repositiory");
  if (!repository.empty()) {
    AppendBuiltIn(actions, *this, "CreateDirAction",
                  {{"id", "_CreateCAFRepository"},
                   {"path", repository},
                   {"writeRightsFor", user},
                   {"actError", "notAnError"}});
  }
  return actions;
}

ActionList ZORInsMedia::AddRemoveFilesAction() {
  ActionList actions;
  AppendBuiltIn(actions, *this, "RemoveFilesAction",
                {{"id", "_RemoveFiles"}, {"whenUpgrade", "normal"}});
  return actions;
}
