#include "engine/controllers/controller.h"

#include "engine/actions/journal/journal.h"
#include "engine/core/msg_catalog.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/variables/variable.h"

ZORInsController::ZORInsController(std::shared_ptr<ZORInsVariable> variable)
    : variable_{std::move(variable)},
      msg_catalog_{variable_->GetMsgCatalog().empty() ? kEngineCatalog
                                                      : variable_->GetMsgCatalog()},
      msg_key_{variable_->GetName()} {
  for (const std::string& parameter : variable_->GetMsgParams()) {
    msg_params_.push_back(variable_->GetMedia().ExpandExpression(parameter, variable_->GetFeature(),
                                                                 Passwords::kHidden));
  }
}

ZORInsController::ZORInsController(std::string msg_key)
    : msg_catalog_{kEngineCatalog}, msg_key_{std::move(msg_key)} {}

ZORInsController::~ZORInsController() = default;

std::string ZORInsController::GetControllerId() const {
  return variable_ ? variable_->GetName() : GetMsgKey();
}

bool ZORInsController::SetDefaultValue() {
  const ZORInsDB& state = ZORInsDB::Require(kBaseModule, /*site=*/408);
  if (IsFixed()) return true;
  input_preset_ = SetDefaultValue_impl(state.IsSilent());
  return input_preset_;
}

bool ZORInsController::IsFixed() const { return variable_ && variable_->IsFixed(); }

bool ZORInsController::IsBackButtonEnabled() const {
  const ZORInsDB& state = ZORInsDB::Require(kBaseModule, /*site=*/182);
  return state.GetInstallMode() != ZORInsEnum::InstallMode::SoftwareMgt &&
         !state.GetJournal().IsAtFirstGroup();
}
