#include "engine/config-actions/management/software_management.h"

#include <string>

#include "engine/config-actions/management/operations.h"

ResultCode ZORInsActionSoftwareMgt::DoExecute() {
  const std::string operation = GetAttribute("type");
  if (operation == "list") {
    SoftwareMgtListInstall();
  } else if (operation == "check") {
    CheckIntegrity(*this);
  } else if (operation == "commit") {
    CommitLevel(*this);
  } else if (operation == "rollback") {
    RollBackLevel(*this);
  }
  SoftwareMgtUnlockVariables();
  return Success();
}
