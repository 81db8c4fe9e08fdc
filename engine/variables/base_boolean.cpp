#include "engine/variables/base_boolean.h"

#include "engine/core/xml_access.h"
#include "engine/vocabulary/setting.h"
#include "setupbase/xml/element.h"

ZORInsVariableBaseBoolean::ZORInsVariableBaseBoolean(const VariableDeclaration& declaration,
                                                     Type type)
    : ZORInsVariable(declaration, type), value_(GetFlagAttribute(declaration.element, "value")) {}

std::vector<ZORInsVariableSetting> ZORInsVariableBaseBoolean::GetSettings() const {
  return {MakeSetting(GetValueText())};
}

void ZORInsVariableBaseBoolean::WriteXML(XML::Element& parent) const {
  WriteValueXML(AppendAnswer(parent));
}

void ZORInsVariableBaseBoolean::WriteValueXML(XML::Element& element) const {
  element.SetAttribute("value", value_);
}

bool ZORInsVariableBaseBoolean::SetFromSetting(const ZORInsVariableSetting& setting,
                                               bool allow_fix) {
  if (setting.HasValue()) SetValue(IsTrueText(setting.GetValue()), setting.GetSetBy());
  return FixIfAsked(setting, allow_fix);
}
