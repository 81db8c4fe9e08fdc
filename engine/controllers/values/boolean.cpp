#include "engine/controllers/values/boolean.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "engine/core/environment.h"
#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/core/flag_text.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/display.h"
#include "engine/variables/types/simple.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/path.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"

namespace {

constexpr ResultModule kBoolean{49};
constexpr ResultModule kLicence{52};

// The text of the licence at `file`, empty where there is none. Nothing, with the reason in `why`,
// where something is there that cannot be read through as a file: a folder, a pipe or a device
// would give no text, or none that ends.
std::optional<std::string> ReadLicence(const std::string& file, std::string& why) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) return std::string{};
  if (status.type() != std::filesystem::file_type::regular) {
    why = error ? error.message() : "it is no file";
    return std::nullopt;
  }
  const char* call = nullptr;
  std::optional<std::string> text = ZORInsIO::ReadWholeFile(file, &call);
  if (!text) why = std::string{call} + ": " + ZORInsSys::GetErrnoMessage(errno);
  return text;
}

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

std::string ZORInsControllerEULA::GetLicenceFile() const {
  const std::string& name = VariableAs<ZORInsVariableEULA>().GetFile();
  if (name.empty()) return {};  // A licence without a text of its own.
  return (ZORInsIO::Path{ZORInsEnv::GetEnv(kInstallerPathVariable)} + kLicencesFolder + name)
      .GetPath();
}

std::string ZORInsControllerEULA::GetEULAText() const {
  std::string why;
  return ReadLicence(GetLicenceFile(), why).value_or("");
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
  // Terms that could not be shown cannot have been accepted.
  const std::string file = GetLicenceFile();
  if (std::string why; !ReadLicence(file, why)) {
    throw ZORInsError::Exception{"The licence " + file + " cannot be read: " + why + ".",
                                 kLicence.Fatal()};
  }
  if (GetValue()) return kLicence.Success();
  ZORInsErrorQueue::Push("EULA not accepted: " + GetVariable()->GetName(), ZORInsErrorQueue::Tech);
  return kLicence.Error();
}
