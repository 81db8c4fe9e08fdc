#include "engine/controllers/groups/check_boxes.h"
#include "engine/controllers/groups/extra_content.h"
#include "engine/controllers/groups/radio_buttons.h"
#include "engine/controllers/groups/select_product.h"
#include "engine/controllers/status/finish.h"
#include "engine/controllers/status/info_panel.h"
#include "engine/controllers/status/resume.h"
#include "engine/controllers/values/boolean.h"
#include "engine/controllers/values/path.h"
#include "engine/controllers/values/port.h"
#include "engine/controllers/values/text.h"
#include "engine/core/exception.h"
#include "engine/variables/types/check_boxes.h"
#include "engine/variables/types/select_product.h"
#include "engine/variables/types/simple.h"
#include "engine/vocabulary/reserved_names.h"

namespace {

template <typename Controller, typename Variable>
std::unique_ptr<ZORInsController> Make(const std::shared_ptr<ZORInsVariable>& variable) {
  return std::make_unique<Controller>(std::static_pointer_cast<Variable>(variable));
}

std::unique_ptr<ZORInsController> MakeForCheckBoxes(
    const std::shared_ptr<ZORInsVariable>& variable) {
  if (variable->GetName() == kFinishPanelVariable) {
    return Make<ZORInsControllerFinish, ZORInsVariableCheckBoxes>(variable);
  }
  if (variable->GetName() == kExtraContentVariable) {
    return Make<ZORInsControllerExtraContent, ZORInsVariableCheckBoxes>(variable);
  }
  return Make<ZORInsControllerCheckBoxes, ZORInsVariableCheckBoxes>(variable);
}

using Type = ZORInsVariable::Type;

struct ControllerClass {
  Type type;
  std::unique_ptr<ZORInsController> (*make)(const std::shared_ptr<ZORInsVariable>&);
};

constexpr ControllerClass kClasses[] = {
    {Type::CheckBoxes, MakeForCheckBoxes},
    {Type::Boolean, Make<ZORInsControllerBoolean, ZORInsVariableBoolean>},
    {Type::Java, Make<ZORInsControllerJava, ZORInsVariableJava>},
    {Type::Path, Make<ZORInsControllerPath, ZORInsVariablePath>},
    {Type::Text, Make<ZORInsControllerText, ZORInsVariableText>},
    {Type::Password, Make<ZORInsControllerPassword, ZORInsVariablePassword>},
    {Type::Email, Make<ZORInsControllerEmail, ZORInsVariableEmail>},
    {Type::URL, Make<ZORInsControllerURL, ZORInsVariableURL>},
    {Type::Numeric, Make<ZORInsControllerNumeric, ZORInsVariableNumeric>},
    {Type::Port, Make<ZORInsControllerPort, ZORInsVariablePort>},
    {Type::EULA, Make<ZORInsControllerEULA, ZORInsVariableEULA>},
    {Type::InfoPanel, Make<ZORInsControllerInfoPanel, ZORInsVariableInfoPanel>},
    {Type::RadioButtons, Make<ZORInsControllerRadioButtons, ZORInsVariableRadioButtons>},
    {Type::SelectProduct, Make<ZORInsControllerSelectProduct, ZORInsVariableSelectProduct>},
    {Type::Resume, Make<ZORInsControllerResume, ZORInsVariableResume>},
};

}  // namespace

std::unique_ptr<ZORInsController> ZORInsController::CreateController(
    const std::shared_ptr<ZORInsVariable>& variable) {
  if (!variable) throw ZORInsError::NullPointerException{kBaseModule, /*site=*/89};
  for (const auto& [type, make] : kClasses) {
    if (type == variable->GetType()) return make(variable);
  }
  throw ZORInsError::Exception{"Failed to create Controller for Variable " + variable->GetName() +
                                   " of type " + ZORInsVariable::TypeToString(variable->GetType()),
                               kBaseModule.Fatal()};
}
