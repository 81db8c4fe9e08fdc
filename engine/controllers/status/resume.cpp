#include "engine/controllers/status/resume.h"

#include "engine/core/ui/display.h"
#include "engine/variables/types/simple.h"
#include "engine/vocabulary/reserved_names.h"

ZORInsControllerResume::ZORInsControllerResume(std::shared_ptr<ZORInsVariableResume> variable)
    : ZORInsController{std::move(variable)} {}

const std::vector<std::string>& ZORInsControllerResume::GetTexts() const {
  return VariableAs<ZORInsVariableResume>().GetTexts();
}

ZORInsEnum::PanelAnswer ZORInsControllerResume::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerResume::Check() { return kBaseModule.Success(); }

void ZORInsControllerResume::Commit() { VariableAs<ZORInsVariableResume>().ClearTexts(); }

std::string ZORInsControllerResume::GetLastLineNext() const {
  return GetVariable()->GetName() == kResumeVariable ? ".lastLineInstall" : ".lastLineNext";
}
