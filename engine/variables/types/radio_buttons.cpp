#include "engine/variables/types/radio_buttons.h"

#include "engine/core/flag_text.h"
#include "engine/variables/types/group_items.h"
#include "setupbase/xml/element.h"

ZORInsVariableRadioButtons::ZORInsVariableRadioButtons(const VariableDeclaration& declaration)
    : ZORInsVariableBaseGroup{declaration, Type::RadioButtons},
      value_{declaration.element.GetAttributeValue("value")},
      sort_{declaration.element.GetAttributeValue("sort")},
      ui_style_{declaration.element.GetAttributeValue("ui") == "dropDown" ? UIStyle::kDropDown
                                                                          : UIStyle::kButtons} {
  for (const auto& child : ItemElementsOf(declaration)) {
    InsertItem(MakeItem(*child, /*msg_catalog=*/""));
  }
  value_ = GetValue();
}

std::string ZORInsVariableRadioButtons::GetValue() const {
  if (items().empty()) return {};
  return items().Find(value_) ? value_ : (*items().begin())->name;
}

void ZORInsVariableRadioButtons::SetValue(const std::string& name, SetBy set_by) {
  if (items().Find(name)) value_ = name;
  SetSetBy(set_by);
}

std::vector<ZORInsItemRadioButtons> ZORInsVariableRadioButtons::GetItems() const {
  return CopyItems<ZORInsItemRadioButtons>(items());
}

std::vector<ZORInsVariableSetting> ZORInsVariableRadioButtons::GetSettings() const {
  if (items().empty()) return {MakeValuelessSetting()};
  std::vector<ZORInsVariableSetting> settings;
  for (const auto& item : items()) {
    settings.push_back(
        MakeItemSetting(*this, item->name, IsItemSelected(item->name), GetSetBy(), IsFixed()));
  }
  return settings;
}

void ZORInsVariableRadioButtons::WriteXML(XML::Element& parent) const {
  WriteItemAnswer(AppendAnswer(parent), GetValue(), /*ticked=*/true);
}

void ZORInsVariableRadioButtons::WriteValueXML(XML::Element& element) const {
  for (const auto& item : items()) AppendItemValue(element, item->name, IsItemSelected(item->name));
}

bool ZORInsVariableRadioButtons::SetFromSetting(const ZORInsVariableSetting& setting,
                                                bool allow_fix) {
  if (setting.HasValue()) {
    // Records hold a "false" for each choice not taken, which must not fix the group too early.
    if (!IsTrueText(setting.GetValue())) return false;
    SetValue(setting.GetItem(), setting.GetSetBy());
  }
  return !items().empty() && FixIfAsked(setting, allow_fix);
}

std::unique_ptr<ZORInsItemBaseGroup> ZORInsVariableRadioButtons::MakeItem(
    const XML::Element& element, const std::string& msg_catalog) const {
  return std::make_unique<ZORInsItemRadioButtons>(element.GetAttributeValue("name"), msg_catalog);
}
