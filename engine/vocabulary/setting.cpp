#include "engine/vocabulary/setting.h"

#include <algorithm>
#include <iterator>

#include "engine/core/exception.h"
#include "engine/core/flag_text.h"
#include "engine/core/xml_access.h"
#include "engine/vocabulary/feature_name.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/xml/element.h"

namespace {

constexpr ResultModule kVariables{9};

// These all read alike: the tag does not restrict the type of the variable.
constexpr std::string_view kPlainValueTags[] = {"SetBoolean",  "SetText",    "SetPath",
                                                "SetPassword", "SetNumeric", "SetPort",
                                                "SetEmail",    "SetURL",     "SetEULA"};

// Any other word, or none, sets the value in every mode.
constexpr AttributeWord<ZORInsVariableSetting::Modes> kModeWords[] = {
    {"standalone", ZORInsVariableSetting::Modes::kStandalone},
    {"upgrade", ZORInsVariableSetting::Modes::kUpgrade}};

}  // namespace

ZORInsVariableSetting::ZORInsVariableSetting(Fields fields)
    : name_(std::move(fields.name)),
      item_(std::move(fields.item)),
      value_(fields.value.value_or("")),
      feature_(std::move(fields.feature)),
      condition_(std::move(fields.condition), feature_),
      set_by_(fields.set_by),
      modes_(fields.modes),
      fixed_(fields.fixed),
      has_value_(fields.value.has_value()) {}

ZORInsVariableSetting::ZORInsVariableSetting(const ZORInsVariableSetting& other,
                                             std::string condition)
    : ZORInsVariableSetting(other) {
  condition_ = ZORInsCondition{std::move(condition), feature_};
}

ZORInsVariableSetting ZORInsVariableSetting::ReadSetElement(const XML::Element& element,
                                                            const std::string& feature) {
  Fields fields{.name = element.GetAttributeValue("name"),
                .value = element.GetAttributeValue("value"),
                .feature = feature,
                .condition = element.GetAttributeValue("condition"),
                .fixed = GetFlagAttribute(element, "fixed")};
  const auto address_item_of = [&fields](std::string group) {
    fields.item = std::exchange(fields.name, std::move(group));
  };

  const std::string& tag = element.GetName();
  if (tag == "Fix") {
    fields.value.reset();
    fields.fixed = true;
  } else if (tag == "SetJava") {
    fields.name = fields.name == "JRE" ? kJreVariable : kJdkVariable;
  } else if (tag == "SetRadioButton") {
    address_item_of(element.GetAttributeValue("group"));
    fields.value = FlagText(true);
  } else if (tag == "SetCheckBoxItem") {
    address_item_of(element.GetAttributeValue("group"));
  } else if (tag == "SetComponent") {
    address_item_of(kSelectProductVariable);
    fields.modes = FindWord(element.GetAttributeValue("instMode"), kModeWords)
                       .value_or(ZORInsVariableSetting::Modes::kAll);
  } else if (std::ranges::find(kPlainValueTags, tag) == std::end(kPlainValueTags)) {
    throw ZORInsError::Exception("<" + tag + "> in <Variables> of feature " + feature +
                                     " is no element that the installer knows",
                                 kVariables.Error());
  }
  return ZORInsVariableSetting{std::move(fields)};
}

std::string ZORInsVariableSetting::MakeKey(const std::string& name, const std::string& item,
                                           const std::string& feature) {
  return ZORInsFeatureNamePrefix(feature) + name + '\\' + item;
}

ZORInsVariableSetting::SetBy ZORInsVariableSetting::ParseSetBy(std::string_view text) {
  for (const SetBy set_by : {SetBy::kEngine, SetBy::kUser, SetBy::kAction}) {
    if (text == ZORInsSetByToString(set_by)) return set_by;
  }
  return SetBy::kPreviousInstall;
}

std::string ZORInsVariableSetting::GetVariableKey() const {
  return ZORInsFeatureNamePrefix(feature_) + name_;
}

std::shared_ptr<XML::Element> ZORInsVariableSetting::ToXML() const {
  auto element = XML::Element::Create("SetVariable");
  element->SetAttribute("name", name_);
  element->SetAttribute("fromFeature", feature_);
  if (has_value_) element->SetAttribute("value", value_);
  if (HasItem()) element->SetAttribute("item", item_);
  if (set_by_ == SetBy::kUser) {
    element->SetAttribute("setBy", ZORInsSetByToString(set_by_));
  }
  if (!GetCondition().empty()) element->SetAttribute("condition", GetCondition());
  return element;
}
