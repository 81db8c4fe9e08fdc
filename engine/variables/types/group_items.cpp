#include "engine/variables/types/group_items.h"

#include "engine/core/flag_text.h"
#include "setupbase/xml/element.h"

std::vector<std::shared_ptr<XML::Element>> ItemElementsOf(const VariableDeclaration& declaration) {
  auto children = declaration.element.GetChildren();
  std::erase_if(children, [](const auto& child) { return child->GetName() == "MsgParam"; });
  return children;
}

ZORInsVariableSetting MakeItemSetting(const ZORInsVariable& group, const std::string& item,
                                      bool ticked, ZORInsVariable::SetBy set_by, bool fixed) {
  return ZORInsVariableSetting{{.name = group.GetName(),
                                .item = item,
                                .value = FlagText(ticked),
                                .feature = group.GetFeature(),
                                .set_by = set_by,
                                .fixed = fixed}};
}

void WriteItemAnswer(XML::Element& answer, const std::string& item, bool ticked) {
  answer.SetAttribute("item", item);
  answer.SetAttribute("value", ticked);
}

XML::Element& AppendItemValue(XML::Element& parent, const std::string& item, bool ticked) {
  const auto element = XML::Element::Create("Item");
  element->SetAttribute("name", item);
  element->SetAttribute("value", ticked);
  parent.AddChild(element);
  return *element;
}

void AppendItemState(XML::Element& parent, const ZORInsVariableSetting& state) {
  XML::Element& element = AppendItemValue(parent, state.GetItem(), IsTrueText(state.GetValue()));
  element.SetAttribute("fixed", state.IsFixed());
  element.SetAttribute("setBy", ZORInsVariable::SetByToString(state.GetSetBy()));
}
