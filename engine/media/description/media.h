// What one media says about itself in media.xml, meta.TOCxml and media.db.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/exception.h"
#include "engine/core/passwords.h"
#include "engine/core/result_code.h"
#include "engine/core/sqlite.h"
#include "engine/media/description/feature.h"
#include "engine/media/description/variable_table.h"
#include "engine/vocabulary/pending_values.h"
#include "engine/vocabulary/phase.h"
#include "engine/vocabulary/setting.h"
#include "engine/vocabulary/version.h"

// Its variables and actions point back at it, so it never moves. Failures throw
// ZORInsError::Exception, with its result code, unless a comment says otherwise. Engine thread
// only.
class ZORInsMedia {
 public:
  enum class TypeBits : std::uint32_t { kCode = 1, kDoc = 2, kQrb = 4, kAddOn = 8, kContent = 16 };
  enum class InstMode { kStandalone = 0, kUpgrade = 1, kStandaloneUpgrade = 2 };
  enum class UniqueInstall { kNone = 0, kOnePerVersion = 1, kOnePerMachine = 2 };

  static constexpr ResultModule kModule{7};

  // Where a flaw of the description stands: in `file`, the first element of `tag` (of any tag when
  // empty) whose `attribute` holds `value` (any value when empty). A media's check names its line.
  struct Place {
    // The file alone, or down to the attribute and its value.
    Place(std::string in_file, std::string in_tag = {}, std::string in_attribute = {},
          std::string in_value = {})
        : file(std::move(in_file)),
          tag(std::move(in_tag)),
          attribute(std::move(in_attribute)),
          value(std::move(in_value)) {}

    std::string file;
    std::string tag;
    std::string attribute;
    std::string value;
  };
  class Flaw : public ZORInsError::Exception {
   public:
    Flaw(const std::string& message, ResultCode code, Place place)
        : Exception(message, code), place_(std::move(place)) {}
    const Place& GetPlace() const { return place_; }

   private:
    Place place_;
  };

  using FeatureTable = std::unordered_map<std::string, ZORInsFeature>;
  using FeatureList = std::vector<ZORInsFeature*>;
  using NameSet = std::unordered_set<std::string>;
  // The media.xml of every installed media, by level and by root feature.
  using InstalledMedias =
      std::map<ZORInsVersion, std::map<std::string, std::shared_ptr<ZORInsMedia>>>;

  ZORInsMedia();
  ZORInsMedia(const ZORInsMedia&) = delete;
  ZORInsMedia& operator=(const ZORInsMedia&) = delete;
  ~ZORInsMedia();

  // Loading, in this order. `name` is for messages. A media.xml without one of the numbers
  // maxInstPathLen, maxPathLength and volumes throws a std::runtime_error, which has no result
  // code: callers catch std::exception. A file that is missing or does not parse, a root element of
  // another name, and names that cannot be folders throw ZORInsError::Exception; a level that is no
  // version reads as 0, which CheckDescription refuses.

  void LoadMediaXML(const std::string& path);
  void LoadMediaXML(std::istream& stream, const std::string& name);
  void LoadMetaTOC(const std::string& path);
  void LoadMetaTOC(std::istream& stream, const std::string& name);
  // Throws when the file is missing; false when it is there and does not open.
  bool SetMediaDB(const std::string& path);
  // Reads the whole file list of the database set above, so that damage, a path that leaves its
  // folder or a number that is none ends the run before any file is written; then refuses, naming
  // both rows, a list in which one file lies below another of the same target folder, which no
  // tree can hold. Throws ZORInsError::Exception.
  void CheckFileList() const;
  // Refuses, naming the flaw, a description that no run installs into a folder that later runs can
  // take up: a level of 0, an instMode of no known kind, no product selection or a product without
  // its feature, feature ids that are no numbers, given twice, or not those of media.db. Needs all
  // three loaded; throws ZORInsError::Exception.
  void CheckDescription() const;
  // Instead of the above: describes the installed software from the copies under `install_data`,
  // with one root feature that stands for the root features of all installed media.
  void LoadInstalledMedia(const std::string& install_data, const InstalledMedias& installed);

  // media.xml

  const std::string& GetRootFeature() const { return root_feature_; }
  // The "type" attribute as written, and what it means; an unknown type is kCode.
  const std::string& GetType() const { return type_text_; }
  TypeBits GetTypeBits() const { return type_bits_; }
  InstMode GetInstMode() const { return inst_mode_; }
  UniqueInstall GetUniqueInstall() const { return unique_install_; }
  const ZORInsVersion& GetLevel() const { return level_; }
  const std::string& GetLevelText() const { return level_.GetText(); }
  bool IsPinPointLevel() const { return level_.Get(LevelNumber::kPinPoint) != 0; }
  // The name of the operating-system folder, which holds the resource bundle.
  std::string GetOsds() const { return GetProductInfo("osds"); }
  std::string GetGALevel() const { return GetProductInfo("gaLevel"); }
  // The product's name in messages: its versionLongName, or the root feature for a media that
  // gives none, so that no message names an empty product.
  std::string GetProductName() const;
  // Attributes of the ProductInfos and InstallationType elements; empty when absent.
  std::string GetProductInfo(const std::string& name) const;
  bool HasProductInfo(const std::string& name) const { return product_infos_.contains(name); }
  std::string GetInstallationTypeAttribute(const std::string& name) const;
  // Whether this media lets one of the installation type `other_id` into its folder.
  bool IsCompatibleInstallationType(const std::string& other_id) const;
  bool IsLocalOSFileTree() const { return local_os_file_tree_; }
  bool IsProgressBarShown() const { return progress_bar_shown_; }
  // The longest installation folder, in bytes, that a first installation takes; 0 for any.
  int GetMaxInstPathLen() const { return max_inst_path_len_; }

  const ZORInsSQLiteDB& GetMediaDB() const { return database_; }
  const std::string& GetMediaDBPath() const { return database_path_; }

  // Steps

  // The next variable to show; null when none is left. Appends the steps it takes off to `passed`.
  std::shared_ptr<ZORInsVariable> NextStepVariable(std::vector<std::string>& passed);
  // Gives a passed step back.
  void PushFrontStep(const std::string& step);

  // Features

  const FeatureTable& GetFeatureTable() const { return features_; }
  // Null when there is none, where GetFeature throws.
  const ZORInsFeature* FindFeature(const std::string& name) const;
  const ZORInsFeature& GetFeature(const std::string& name) const;
  // ZORInsFeature::kNotPlaced for an unknown feature.
  std::size_t GetFeatureOrder(const std::string& name) const;
  // The features that take part in the installation, as of the last RegisterVariables: each after
  // those it includes, and breadth first from the root.
  const FeatureList& GetFeatureList() const { return action_order_; }
  const FeatureList& GetActiveFeatureList() const { return set_order_; }
  // `start` and all that it includes under true conditions, breadth first, leaving out `visited`.
  FeatureList CollectIncludedFeatures(const std::string& start);
  FeatureList CollectIncludedFeatures(const std::string& start, NameSet& visited);
  // Whether an include whose condition waits for a later panel counts.
  enum class Includes { kCertain, kPossible };
  // The products whose conditions hold and all that they include, each feature once.
  std::vector<const ZORInsFeature*> CollectProductFeatures(const std::vector<std::string>& products,
                                                           Includes includes) const;
  // The component types ("CODE" and so on) of the selected products, each once.
  std::vector<std::string> GetSelectedProductFeatures() const;

  // Variables

  // Works out which features take part, registers their variables and applies all settings, until
  // nothing changes any more. Needs the installation state.
  void RegisterVariables();
  // A registered variable: that of the feature's family, else that of the root's family, else any
  // of that name. Null when there is none.
  std::shared_ptr<ZORInsVariable> GetVariable(const std::string& name,
                                              const std::string& feature = {}) const;
  // A variable of another class counts as absent.
  template <typename Variable>
  std::shared_ptr<Variable> GetVariableAs(const std::string& name,
                                          const std::string& feature = {}) const {
    return std::dynamic_pointer_cast<Variable>(GetVariable(name, feature));
  }
  const VariableTable& GetVariableTable() const { return variables_; }
  // The variables of all features, taking part or not. Filled by loading.
  const VariableTable& GetDeclaredVariables() const { return declared_variables_; }
  // The values that the Password variables have now.
  std::vector<std::string> GetPasswords() const;
  std::string HidePasswords(std::string_view text) const {
    return PasswordMask{GetPasswords()}.Hide(text);
  }
  // Whether `text` holds the value of a Password variable, and so must be kept as secret as that.
  // A value shorter than kShortestFoundPassword counts only as the whole text: found inside others
  // it would hide unrelated values, such as folders, from the records.
  bool HoldsPassword(std::string_view text) const;
  static constexpr std::size_t kShortestFoundPassword = 6;

  // Values given by actions. They reach their variables at the next RegisterVariables.
  void PushActionSetting(ZORInsVariableSetting setting) {
    action_settings_.push_back(std::move(setting));
  }
  void PopActionSetting() {
    if (!action_settings_.empty()) action_settings_.pop_back();
  }

  // A failure quotes `text` in its message, so never pass the value of a password.
  std::string ExpandExpression(const std::string& text, const std::string& feature,
                               Passwords passwords) const;
  // The same, with what panels hold for variables that they have not committed yet.
  std::string ExpandExpression(const std::string& text, const std::string& feature,
                               Passwords passwords, const ZORInsPendingValues& pending) const;
  // Tells the log listener the features and variables.
  void SendUpdateReport() const;

  // Actions

  // Null when the feature or the action does not exist.
  std::shared_ptr<ZORInsAction> FindAction(const std::string& id, const std::string& feature) const;
  // The actions that are due, in running order; an uninstallation runs them backwards.
  ActionList CollectActions(Phase phase, int pass = kNoPass);
  // The recorded actions that an uninstallation has yet to delete, last one first.
  ActionList GetExecutedActions() const;
  // The engine's own actions, which belong to no feature's list: the creation of its folders, and
  // the removal of installed files.
  ActionList AddDefaultActions();
  ActionList AddRemoveFilesAction();

  // The readers of the two documents, for a tree that the caller parsed: `name` names it in
  // messages.
  void ReadMediaRoot(const XML::Element& root, const std::string& name);
  void ReadFeaturesRoot(const XML::Element& root);

 private:
  void ReadSteps(const XML::Element& steps);
  // The nesting check of CheckFileList, over the key of each row that it took: the target
  // variable, a NUL and the clean name of the file. `files` holds views into `keys`.
  void CheckFileNesting(const std::deque<std::string>& keys,
                        const std::unordered_set<std::string_view>& files) const;
  void AddFeature(ZORInsFeature feature);
  void AddBuiltInVariable(const XML::Element& declaration);
  std::shared_ptr<ZORInsVariable> FindUnnamedStepVariable() const;

  // Null when a description of installed software lacks the feature; any other media throws.
  ZORInsFeature* FindIncludedFeature(const std::string& name, unsigned error_number);
  // Fills `early` with the included features whose files are to be installed early.
  FeatureList ComputeActionOrder(NameSet& early);
  void OrderFeatures(NameSet& early);
  void FillVariableTable();
  // Whether an item was added or a variable became fixed.
  // `groups_not_found` gets the names of the groups that no variable answers to.
  bool ApplyDeclarations(NameSet& groups_not_found);
  void MarkEarlyFeatures(const NameSet& early);

  std::string name_;  // For the media's author: nothing asks for it.
  std::string root_feature_;
  std::string type_text_;
  TypeBits type_bits_ = TypeBits::kCode;
  InstMode inst_mode_ = InstMode::kStandalone;
  bool inst_mode_known_ = true;
  UniqueInstall unique_install_ = UniqueInstall::kNone;
  ZORInsVersion level_;
  std::unordered_map<std::string, std::string> product_infos_;
  std::shared_ptr<XML::Element> installation_type_;
  bool display_resume_ = false;
  bool display_finish_ = false;
  bool local_os_file_tree_ = false;
  bool progress_bar_shown_ = false;
  int max_inst_path_len_ = 0;

  // Keys of variables; the empty step stands for any variable that no other step names.
  std::deque<std::string> steps_;
  NameSet step_names_;

  ZORInsSQLiteDB database_;
  std::string database_path_;

  FeatureTable features_;
  FeatureList action_order_;
  FeatureList set_order_;

  VariableTable declared_variables_;
  VariableTable variables_;
  VariableList built_in_variables_;
  // Logged once, though the registration runs again at every change.
  NameSet missing_groups_told_;
  std::vector<ZORInsVariableSetting> action_settings_;
};
