#include "engine/variables/variable.h"

#include <iterator>

#include "engine/core/xml_access.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/vocabulary/feature_name.h"
#include "engine/vocabulary/setting.h"
#include "setupbase/xml/element.h"

namespace {

// In the order of the enumeration.
constexpr const char* kTypeNames[] = {"Boolean",    "Java",          "Path",      "Text",
                                      "Password",   "Email",         "URL",       "Numeric",
                                      "Port",       "EULA",          "InfoPanel", "RadioButtons",
                                      "CheckBoxes", "SelectProduct", "Resume"};

// Any other word, or none, means kNever.
constexpr AttributeWord<ZORInsVariable::VolatileMode> kVolatileWords[] = {
    {"true", ZORInsVariable::VolatileMode::kAlways},
    {"reconfigOnly", ZORInsVariable::VolatileMode::kReconfigOnly},
    {"false", ZORInsVariable::VolatileMode::kNever}};

// Any other word, or none, means kNone.
constexpr AttributeWord<ZORInsVariable::PreviousAMValueMode> kPreviousAMValueWords[] = {
    {"onlySet", ZORInsVariable::PreviousAMValueMode::kOnlySet},
    {"fix", ZORInsVariable::PreviousAMValueMode::kFix}};

ZORInsVariable::VolatileMode ReadVolatileMode(const XML::Element& element) {
  return ReadWordAttribute(element, "volatile", kVolatileWords)
      .value_or(ZORInsVariable::VolatileMode::kNever);
}

ZORInsVariable::PreviousAMValueMode ReadPreviousAMValue(const XML::Element& element) {
  return ReadWordAttribute(element, "previousAMValue", kPreviousAMValueWords)
      .value_or(ZORInsVariable::PreviousAMValueMode::kNone);
}

std::vector<std::string> ReadMsgParams(const XML::Element& element) {
  std::vector<std::string> parameters;
  for (const auto& child : element.GetChildren()) {
    if (child->GetName() == "MsgParam") parameters.push_back(child->GetAttributeValue("value"));
  }
  return parameters;
}

}  // namespace

std::string ZORInsVariable::TypeToString(Type type) {
  const auto index = static_cast<std::size_t>(type);
  return index < std::size(kTypeNames) ? kTypeNames[index] : "Unknown";
}

std::pair<std::string, std::string> ZORInsVariable::SplitItemReference(std::string_view reference) {
  const std::size_t dot = reference.find('.');
  if (dot == std::string_view::npos) return {std::string{reference}, {}};
  return {std::string{reference.substr(0, dot)}, std::string{reference.substr(dot + 1)}};
}

ZORInsVariable::ZORInsVariable(const VariableDeclaration& declaration, Type type)
    : name_(declaration.element.GetAttributeValue("name")),
      feature_(declaration.feature),
      media_(&declaration.media),
      type_(type),
      panel_index_(declaration.panel_index),
      msg_catalog_(declaration.element.GetAttributeValue("msgCatalog")),
      msg_params_(ReadMsgParams(declaration.element)),
      volatile_mode_(ReadVolatileMode(declaration.element)),
      previous_am_value_(ReadPreviousAMValue(declaration.element)),
      fixed_(GetFlagAttribute(declaration.element, "fixed")),
      hidden_(GetFlagAttribute(declaration.element, "hidden")),
      reconfigurable_(GetFlagAttribute(declaration.element, "reconfigurable")) {}

ZORInsVariable::~ZORInsVariable() = default;

void ZORInsVariable::SetFeature(std::string feature, ZORInsMedia& media) {
  feature_ = std::move(feature);
  media_ = &media;
}

std::string ZORInsVariable::MakeKey() const { return ZORInsFeatureNamePrefix(feature_) + name_; }

bool ZORInsVariable::IsVolatile() const {
  if (volatile_mode_ != VolatileMode::kReconfigOnly) return volatile_mode_ == VolatileMode::kAlways;
  const ZORInsDB* state = ZORInsDB::GetInstance();
  return state && state->GetInstallMode() == ZORInsEnum::InstallMode::Reconfig;
}

bool ZORInsVariable::IsDisplayable() const { return !IsFixed() && !hidden_ && CanDisplay(); }

bool ZORInsVariable::NeedsController() const {
  const bool fixed_by_engine = IsFixed() && set_by_ == SetBy::kEngine;
  return !fixed_by_engine && !hidden_ && CanDisplay();
}

bool ZORInsVariable::ApplySetting(const ZORInsVariableSetting& setting, bool allow_fix) {
  if (IsFixed() || !SetFromSetting(setting, allow_fix)) return false;
  value_condition_ = setting.GetCondition();
  return true;
}

void ZORInsVariable::WriteXML(XML::Element& parent) const { AppendAnswer(parent); }

bool ZORInsVariable::FixIfAsked(const ZORInsVariableSetting& setting, bool allow_fix) {
  if (!allow_fix || !setting.IsFixed()) return false;
  SetFixed(true, setting.GetSetBy());
  return true;
}

ZORInsVariableSetting ZORInsVariable::MakeValuelessSetting() const {
  return ZORInsVariableSetting{
      {.name = name_, .feature = feature_, .set_by = set_by_, .fixed = IsFixed()}};
}

ZORInsVariableSetting ZORInsVariable::MakeSetting(std::string value) const {
  return ZORInsVariableSetting{{.name = name_,
                                .value = std::move(value),
                                .feature = feature_,
                                .set_by = set_by_,
                                .fixed = IsFixed()}};
}

XML::Element& ZORInsVariable::AppendAnswer(XML::Element& parent) const {
  const auto answer = XML::Element::Create("SetVariable");
  answer->SetAttribute("name", name_);
  parent.AddChild(answer);
  return *answer;
}

std::string ZORInsVariable::HideIfPassword(const std::string& value) const {
  return IsPassword() || GetMedia().HoldsPassword(value) ? kHiddenPassword : value;
}
