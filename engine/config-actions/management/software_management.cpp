#include "engine/config-actions/management/software_management.h"

#include <string>
#include <utility>

#include "engine/config-actions/management/operations.h"

ResultCode ZORInsActionSoftwareMgt::DoExecute() {
  const std::string operation = GetAttribute("type");
  ResultCode result = Success();
  if (operation == kList) {
    SoftwareMgtListInstall();
  } else if (operation == kCheck) {
    CheckIntegrity(*this);
  } else if (operation == kCommit) {
    // The administrator who answers the question with a retry wants the copies deleted.
    if (!CommitLevel(*this, std::exchange(asked_to_delete_, false))) {
      asked_to_delete_ = true;
      result = GetModule().Warning(kUnrestoredCopies);
    }
  } else if (operation == kRollback) {
    RollBackLevel(*this);
  }
  SoftwareMgtUnlockVariables();
  return result;
}

ZORInsEnum::ModalAnswers ZORInsActionSoftwareMgt::GetDefaultAnswers(ResultCode code) const {
  using enum ZORInsEnum::ModalAnswer;
  if (NumberOf(code) == kUnrestoredCopies) return {Retry, Exit};
  return ZORInsAction::GetDefaultAnswers(code);
}
