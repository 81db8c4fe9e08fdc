// One Feature element of meta.TOCxml: its variables, settings, includes and actions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/exception.h"
#include "engine/vocabulary/add_in_group.h"
#include "engine/vocabulary/app_info.h"
#include "engine/vocabulary/condition.h"
#include "engine/vocabulary/phase.h"
#include "engine/vocabulary/setting.h"

class ZORInsAction;
class ZORInsMedia;
class ZORInsVariable;
namespace XML {
class Element;
}

using VariableList = std::vector<std::shared_ptr<ZORInsVariable>>;
using ActionList = std::vector<std::shared_ptr<ZORInsAction>>;

// A feature's refusal of one of its actions or variables' elements, with that element, so that a
// check of the media's source can point at it. The same message and code as the refusal it carries.
class ZORInsElementRefusal : public ZORInsError::Exception {
 public:
  ZORInsElementRefusal(const ZORInsError::Exception& refusal,
                       std::shared_ptr<const XML::Element> element)
      : Exception(refusal.what(), refusal.GetCode()), element_(std::move(element)) {}

  const XML::Element& GetElement() const { return *element_; }

 private:
  std::shared_ptr<const XML::Element> element_;
};

struct ZORInsFeatureInclude {
  // Whether the included files are installed while the panels are still being answered.
  enum class EarlyInstall { kNever = 0, kAlways = 1, kIfNotInstalled = 2 };

  std::string name;
  ZORInsCondition condition;
  EarlyInstall early_install;
};

class ZORInsFeature {
 public:
  // The order of a feature that takes no part in the installation: after all others.
  static constexpr std::size_t kNotPlaced = std::numeric_limits<std::size_t>::max();

  using AppInfo = ZORInsAppInfo;

  // An empty feature, to be filled by MergeFrom.
  explicit ZORInsFeature(std::string name);
  // Throws for an unknown action or setting tag and for a condition that does not parse.
  ZORInsFeature(const XML::Element& element, ZORInsMedia& media);

  const std::string& GetName() const { return name_; }
  const std::string& GetDescription() const { return description_; }
  const std::string& GetIndustry() const { return industry_; }
  const std::string& GetVersion() const { return version_; }
  // The feature's key in media.db.
  const std::string& GetFeatureId() const { return feature_id_; }
  bool HasAppId() const { return !app_id_.empty(); }
  AppInfo GetAppInfo() const { return {app_id_, app_brand_, app_workbench_, description_}; }
  bool IsExtraContent() const { return extra_content_; }
  bool IsConditionTrue(const ZORInsMedia& media) const { return condition_.Evaluate(media); }

  // The feature's position in the action order.
  std::size_t GetOrder() const { return order_; }
  void SetOrder(std::size_t order) { order_ = order; }

  const VariableList& GetVariableNodes() const { return variables_; }
  // The variables that share a page with `variable` and need a controller; `variable` alone when it
  // is in no Panel element.
  VariableList GetPanelVariables(const std::shared_ptr<ZORInsVariable>& variable) const;
  // The value settings, those of the variables' own declarations included.
  const std::vector<ZORInsVariableSetting>& GetConditionalGroupItems() const { return settings_; }
  const std::vector<ZORInsAddInGroup>& GetConditionalEntries() const { return group_additions_; }

  const std::vector<ZORInsFeatureInclude>& GetIncludes() const { return includes_; }
  // Lists of feature names; of each list, one must be installed together with this feature.
  const std::vector<std::vector<std::string>>& GetPackagingRules() const { return prerequisites_; }

  const ActionList& GetActions() const { return actions_; }
  // The action that installs the feature's files; null when it has none.
  const std::shared_ptr<ZORInsAction>& GetActionPointer() const { return file_action_; }
  // The first action with that id; null when there is none.
  std::shared_ptr<ZORInsAction> FindAction(const std::string& id) const;
  std::uint64_t GetActionsDiskSpace() const;

  // The actions that are due, in declaration order. Journals "skip" actions as executed instead.
  ActionList CollectActions(Phase phase, int pass) const;
  // The actions that the records list as executed and that this run has not deleted yet.
  ActionList CollectExecutedActions() const;
  // Moves the file action into or out of the checker phase, through the journal.
  void SetEarlyInstall(bool early);

  // Takes over the declarations of `other` that this feature lacks, for `media`.
  void MergeFrom(ZORInsFeature&& other, ZORInsMedia& media);

 private:
  void ReadActions(const XML::Element& parent, ZORInsMedia& media);
  void ReadVariables(const XML::Element& parent, ZORInsMedia& media, std::size_t panel_index);
  void AddVariable(std::shared_ptr<ZORInsVariable> variable);

  std::string name_;
  std::string description_;
  std::string industry_;
  std::string version_;
  std::string feature_id_;
  std::string app_id_;
  std::string app_brand_;
  std::string app_workbench_;
  bool extra_content_ = false;
  ZORInsCondition condition_;
  std::size_t order_ = kNotPlaced;

  VariableList variables_;
  std::vector<VariableList> panels_;
  std::vector<ZORInsVariableSetting> settings_;
  std::vector<ZORInsAddInGroup> group_additions_;
  std::vector<ZORInsFeatureInclude> includes_;
  std::vector<std::vector<std::string>> prerequisites_;
  ActionList actions_;
  std::unordered_map<std::string, std::shared_ptr<ZORInsAction>> actions_by_id_;
  std::shared_ptr<ZORInsAction> file_action_;
};
