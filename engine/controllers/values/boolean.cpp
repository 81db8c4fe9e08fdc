#include "engine/controllers/values/boolean.h"

#include <filesystem>
#include <system_error>

#include "engine/core/environment.h"
#include "engine/core/error_queue.h"
#include "engine/core/flag_text.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/display.h"
#include "engine/variables/types/simple.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/path.h"
#include "setupbase/io/whole_file.h"

namespace {

constexpr ResultModule kBoolean{49};
constexpr ResultModule kLicence{52};

}  // namespace

FlagController::FlagController(std::shared_ptr<ZORInsVariableBaseBoolean> variable,
                               ResultModule module)
    : ZORInsController{variable},
      module_{module},
      value_{GetEnteredTick(/*item=*/"", variable->GetValue())} {}

void FlagController::Commit() {
  VariableAs<ZORInsVariableBaseBoolean>().SetValue(value_, ZORInsVariable::SetBy::kUser);
}

bool FlagController::SetDefaultValue_impl(bool silent) {
  std::string text = FlagText(value_);
  const bool fixed = TakePreset(silent, module_, text);
  value_ = IsTrueText(text);
  return fixed;
}

ZORInsControllerBoolean::ZORInsControllerBoolean(std::shared_ptr<ZORInsVariableBoolean> variable)
    : FlagController{std::move(variable), kBoolean} {}

std::string ZORInsControllerBoolean::GetCheckButtonLabel() const {
  return GetMessageOr(".CheckButton", GetName());
}

ZORInsEnum::PanelAnswer ZORInsControllerBoolean::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerBoolean::Check() { return kBoolean.Success(); }

std::string ZORInsControllerBoolean::GetResumeText_impl() const {
  const std::string value = FlagText(GetValue());
  return GetMessageOr(".Resume." + value, GetName() + ": " + value, GetMsgParams());
}

ZORInsControllerEULA::ZORInsControllerEULA(std::shared_ptr<ZORInsVariableEULA> variable)
    : FlagController{std::move(variable), kLicence} {}

std::string ZORInsControllerEULA::GetEULAText() const {
  const ZORInsIO::Path file = ZORInsIO::Path{ZORInsEnv::GetEnv(kInstallerPathVariable)} +
                              kLicencesFolder + VariableAs<ZORInsVariableEULA>().GetFile();
  // A folder, a pipe or a device there would give no text, or none that ends.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file.GetPath(), error)) return {};
  return ZORInsIO::ReadWholeFile(file.GetPath()).value_or("");
}

std::string ZORInsControllerEULA::GetRadioLabelAgree() const {
  return EngineMessage("EulaAgree.RadioButton");
}

std::string ZORInsControllerEULA::GetRadioLabelNotAgree() const {
  return EngineMessage("EulaNotAgree.RadioButton");
}

ZORInsEnum::PanelAnswer ZORInsControllerEULA::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerEULA::Check() {
  if (GetValue()) return kLicence.Success();
  ZORInsErrorQueue::Push("EULA not accepted: " + GetVariable()->GetName(), ZORInsErrorQueue::Tech);
  return kLicence.Error();
}
