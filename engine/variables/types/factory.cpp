#include <string_view>

#include "engine/variables/types/check_boxes.h"
#include "engine/variables/types/radio_buttons.h"
#include "engine/variables/types/select_product.h"
#include "engine/variables/types/simple.h"
#include "setupbase/xml/element.h"

namespace {

template <typename Variable>
std::shared_ptr<ZORInsVariable> Make(const VariableDeclaration& declaration) {
  return std::make_shared<Variable>(declaration);
}

struct VariableClass {
  std::string_view tag;
  std::shared_ptr<ZORInsVariable> (*make)(const VariableDeclaration&);
};

constexpr VariableClass kClasses[] = {
    {"Boolean", Make<ZORInsVariableBoolean>},
    {"Java", Make<ZORInsVariableJava>},
    {"Path", Make<ZORInsVariablePath>},
    {"Text", Make<ZORInsVariableText>},
    {"Password", Make<ZORInsVariablePassword>},
    {"Email", Make<ZORInsVariableEmail>},
    {"URL", Make<ZORInsVariableURL>},
    {"Numeric", Make<ZORInsVariableNumeric>},
    {"Port", Make<ZORInsVariablePort>},
    {"EULA", Make<ZORInsVariableEULA>},
    {"InfoPanel", Make<ZORInsVariableInfoPanel>},
    {"RadioButtons", Make<ZORInsVariableRadioButtons>},
    {"CheckBoxes", Make<ZORInsVariableCheckBoxes>},
    {"SelectProduct", Make<ZORInsVariableSelectProduct>},
    {"Resume", Make<ZORInsVariableResume>},
};

}  // namespace

std::shared_ptr<ZORInsVariable> ZORInsVariable::Create(const VariableDeclaration& declaration) {
  for (const auto& [tag, make] : kClasses) {
    if (tag == declaration.element.GetName()) return make(declaration);
  }
  return nullptr;
}
