// SoftwareMgtAction, which lists, checks, commits or rolls back what is installed.
#pragma once

#include <string_view>

#include "engine/actions/action.h"

// `type` names the operation. Its outcome is told in the variable SoftwareMgt_Resume, not by the
// result code: a commit or rollback that fails part way has the whole run end as failed instead.
class ZORInsActionSoftwareMgt final : public ZORInsAction {
 public:
  // The warning of a commit that asks whether to delete the copies that a rollback left: a retry
  // deletes them.
  enum WarningNumber { kUnrestoredCopies = 1 };

  // What `type` may name; an absent one runs no operation.
  static constexpr std::string_view kList = "list", kCheck = "check", kCommit = "commit",
                                    kRollback = "rollback";
  static constexpr std::string_view kOperations[] = {kList, kCheck, kCommit, kRollback};

  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;
  ZORInsEnum::ModalAnswers GetDefaultAnswers(ResultCode code) const override;

  bool asked_to_delete_ = false;
};
