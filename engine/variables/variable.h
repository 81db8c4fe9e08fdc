// The base of the variables that a media declares.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/passwords.h"
#include "engine/vocabulary/set_by.h"

class ZORInsMedia;
class ZORInsVariableSetting;
namespace XML {
class Element;
}

// What every variable is built from.
struct VariableDeclaration {
  const XML::Element& element;
  std::string feature;
  ZORInsMedia& media;  // Outlives the variable.
  // 0 for a variable with a page of its own; k for one in its feature's k-th Panel element.
  std::size_t panel_index = 0;
};

// Variables do not check their values; the panel controllers do. Engine thread only.
class ZORInsVariable {
 public:
  // Named as the declaring elements are.
  enum class Type {
    Boolean,
    Java,
    Path,
    Text,
    Password,
    Email,
    URL,
    Numeric,
    Port,
    EULA,
    InfoPanel,
    RadioButtons,
    CheckBoxes,
    SelectProduct,
    Resume,
  };
  // Tells the base class: ZORInsVariableBaseBoolean, ...BaseString, ...BaseGroup, or none of them.
  enum class Kind { kBoolean, kText, kGroup, kOther };
  using SetBy = ZORInsSetBy;
  // A volatile variable does not keep the value of an earlier installation.
  enum class VolatileMode { kNever, kAlways, kReconfigOnly };
  // What an interactive run does with this variable's answer in a --varxml file.
  enum class PreviousAMValueMode { kNone, kOnlySet, kFix };

  // The variable that the element declares; null when its tag names no variable type.
  static std::shared_ptr<ZORInsVariable> Create(const VariableDeclaration& declaration);

  static std::string TypeToString(Type type);
  // "engine", "user", "action" or "previousInstall".
  static std::string SetByToString(SetBy set_by) { return ZORInsSetByToString(set_by); }
  // Splits "variable.item" at its first full stop; without one the item is empty.
  static std::pair<std::string, std::string> SplitItemReference(std::string_view reference);

  ZORInsVariable(const ZORInsVariable&) = delete;
  ZORInsVariable& operator=(const ZORInsVariable&) = delete;
  virtual ~ZORInsVariable();

  const std::string& GetName() const { return name_; }
  const std::string& GetFeature() const { return feature_; }
  ZORInsMedia& GetMedia() const { return *media_; }
  void SetFeature(std::string feature, ZORInsMedia& media);
  // The feature's name prefix and the name: the key of the media's variable tables.
  std::string MakeKey() const;

  Type GetType() const { return type_; }
  virtual Kind GetKind() const = 0;
  // Whether reading the value expands its caret functions.
  virtual bool IsExpandable() const { return false; }

  bool IsPassword() const { return type_ == Type::Password; }
  // A value of this variable as logs, messages, reports and the journal may tell it: hidden for a
  // password, and for a copy of one that an action put into another variable.
  std::string HideIfPassword(const std::string& value) const;

  // A fixed variable takes no further settings and is not shown.
  virtual bool IsFixed() const { return fixed_; }
  void SetFixed(bool fixed, SetBy set_by) {
    fixed_ = fixed;
    set_by_ = set_by;
  }
  SetBy GetSetBy() const { return set_by_; }
  // The condition of the setting that fixed the variable.
  const std::string& GetValueCondition() const { return value_condition_; }

  bool IsHidden() const { return hidden_; }
  void SetHidden(bool hidden) { hidden_ = hidden; }
  bool IsReconfigurable() const { return reconfigurable_; }
  void SetReconfigurable(bool reconfigurable) { reconfigurable_ = reconfigurable; }
  // For the install mode of this run.
  bool IsVolatile() const;
  void SetVolatile(bool is_volatile) {
    volatile_mode_ = is_volatile ? VolatileMode::kAlways : VolatileMode::kNever;
  }
  PreviousAMValueMode GetPreviousAMValue() const { return previous_am_value_; }

  const std::string& GetMsgCatalog() const { return msg_catalog_; }
  const std::vector<std::string>& GetMsgParams() const { return msg_params_; }
  std::size_t GetPanelIndex() const { return panel_index_; }
  // Neither fixed nor hidden, and with something to show.
  bool IsDisplayable() const;
  // Like IsDisplayable, but only being fixed by the engine rules a variable out.
  bool NeedsController() const;

  // The current value, unexpanded: one setting, or one for each item of a group.
  virtual std::vector<ZORInsVariableSetting> GetSettings() const = 0;
  // Does nothing to a fixed variable. Returns whether the setting fixed the variable.
  bool ApplySetting(const ZORInsVariableSetting& setting, bool allow_fix);

  // Appends the variable's entries of an answers file to `parent`. Never writes a password.
  virtual void WriteXML(XML::Element& parent) const;
  // Writes the value into the variable's element of a listener report. Never writes a password.
  virtual void WriteValueXML(XML::Element& element) const = 0;

 protected:
  ZORInsVariable(const VariableDeclaration& declaration, Type type);

  // Takes the setting's value, if it has one. Returns whether the variable is now fixed.
  virtual bool SetFromSetting(const ZORInsVariableSetting& setting, bool allow_fix) = 0;
  virtual bool CanDisplay() const { return true; }

  // How SetFromSetting usually ends: fixes the variable when the setting asks for it and may.
  bool FixIfAsked(const ZORInsVariableSetting& setting, bool allow_fix);
  // A setting of the whole variable that tells its state and carries no value.
  ZORInsVariableSetting MakeValuelessSetting() const;
  // The same with a value.
  ZORInsVariableSetting MakeSetting(std::string value) const;
  // Appends <SetVariable name="..."/> to `parent`, for the caller to complete.
  XML::Element& AppendAnswer(XML::Element& parent) const;

  void SetName(std::string name) { name_ = std::move(name); }
  void SetSetBy(SetBy set_by) { set_by_ = set_by; }

 private:
  std::string name_;
  std::string feature_;
  ZORInsMedia* media_;
  Type type_;
  std::size_t panel_index_;
  std::string msg_catalog_;
  std::vector<std::string> msg_params_;
  VolatileMode volatile_mode_;
  PreviousAMValueMode previous_am_value_;
  bool fixed_;
  bool hidden_;
  bool reconfigurable_;
  SetBy set_by_ = SetBy::kEngine;
  std::string value_condition_;
};
