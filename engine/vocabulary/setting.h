// One value for a variable or a group item: the form in which values travel.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/vocabulary/condition.h"
#include "engine/vocabulary/set_by.h"

class ZORInsMedia;
namespace XML {
class Element;
}

class ZORInsVariableSetting {
 public:
  using SetBy = ZORInsSetBy;

  // The install modes that a setting is for. kStandalone is every mode but an upgrade.
  enum class Modes { kStandalone = 1, kUpgrade = 4, kAll = 63 };

  struct Fields {
    std::string name{};
    std::string item{};                  // Empty for a whole variable.
    std::optional<std::string> value{};  // A setting without a value only fixes.
    std::string feature{};
    std::string condition{};
    SetBy set_by = SetBy::kEngine;
    bool fixed = false;
    Modes modes = Modes::kAll;
  };

  // Both throw when the condition does not parse.
  explicit ZORInsVariableSetting(Fields fields);
  ZORInsVariableSetting(const ZORInsVariableSetting& other, std::string condition);

  // Reads <Fix>, <SetText>, <SetComponent> and their kin. Throws for any other tag.
  static ZORInsVariableSetting ReadSetElement(const XML::Element& element,
                                              const std::string& feature);
  // The feature's name prefix, the name, a backslash and the item.
  static std::string MakeKey(const std::string& name, const std::string& item,
                             const std::string& feature);
  // An unknown word is kPreviousInstall.
  static SetBy ParseSetBy(std::string_view text);

  const std::string& GetName() const { return name_; }
  const std::string& GetItem() const { return item_; }
  bool HasItem() const { return !item_.empty(); }
  const std::string& GetFeature() const { return feature_; }
  std::string GetKey() const { return MakeKey(name_, item_, feature_); }
  // The key of the variable alone, as ZORInsVariable::MakeKey forms it.
  std::string GetVariableKey() const;
  // "name" or "name.item", as answers, the journal and the listener write it.
  std::string GetReference() const { return HasItem() ? name_ + "." + item_ : name_; }

  bool HasValue() const { return has_value_; }
  const std::string& GetValue() const { return value_; }
  // A setting without a value stays without one.
  void ReplaceValue(std::string value) {
    if (has_value_) value_ = std::move(value);
  }

  SetBy GetSetBy() const { return set_by_; }
  void SetSetBy(SetBy set_by) { set_by_ = set_by; }
  bool IsFixed() const { return fixed_; }
  void SetFixed(bool fixed) { fixed_ = fixed; }
  Modes GetModes() const { return modes_; }

  const std::string& GetCondition() const { return condition_.GetExpression(); }
  bool EvaluateCondition(const ZORInsMedia& media) const { return condition_.Evaluate(media); }

  // The setting's SetVariable element of an installation record.
  std::shared_ptr<XML::Element> ToXML() const;

 private:
  std::string name_;
  std::string item_;
  std::string value_;
  std::string feature_;
  ZORInsCondition condition_;
  SetBy set_by_;
  Modes modes_;
  bool fixed_;
  bool has_value_;
};
