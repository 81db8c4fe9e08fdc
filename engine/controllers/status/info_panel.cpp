#include "engine/controllers/status/info_panel.h"

#include "engine/core/ui/display.h"
#include "engine/variables/types/simple.h"

ZORInsControllerInfoPanel::ZORInsControllerInfoPanel(
    std::shared_ptr<ZORInsVariableInfoPanel> variable)
    : ZORInsController{std::move(variable)} {}

ZORInsEnum::PanelAnswer ZORInsControllerInfoPanel::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerInfoPanel::Check() { return kBaseModule.Success(); }

bool ZORInsControllerInfoPanel::SetDefaultValue_impl(bool silent) {
  const std::optional<Preset> preset = FindPreset();
  return preset ? preset->fixed : silent;
}
