#include "engine/variables/base_string.h"

#include "engine/media/description/media.h"
#include "engine/vocabulary/setting.h"
#include "setupbase/xml/element.h"

ZORInsVariableBaseString::ZORInsVariableBaseString(const VariableDeclaration& declaration,
                                                   Type type)
    : ZORInsVariable(declaration, type), value_(declaration.element.GetAttributeValue("value")) {}

std::string ZORInsVariableBaseString::GetValue() const {
  if (!IsExpandable()) return GetRawValue();
  return GetMedia().ExpandExpression(GetRawValue(), GetFeature(), Passwords::kShown);
}

std::vector<ZORInsVariableSetting> ZORInsVariableBaseString::GetSettings() const {
  return {MakeSetting(GetRawValue())};
}

void ZORInsVariableBaseString::WriteXML(XML::Element& parent) const {
  AppendAnswer(parent).SetAttribute("value", GetRawValue());
}

void ZORInsVariableBaseString::WriteValueXML(XML::Element& element) const {
  element.SetAttribute("value", HideIfPassword(value_));
}

bool ZORInsVariableBaseString::SetFromSetting(const ZORInsVariableSetting& setting,
                                              bool allow_fix) {
  if (setting.HasValue()) SetValue(setting.GetValue(), setting.GetSetBy());
  return FixIfAsked(setting, allow_fix);
}
