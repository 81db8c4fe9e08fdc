// PopupAction, which puts a question to the administrator.
#pragma once

#include <string_view>

#include "engine/config-actions/config_action.h"

// Its first ReturnCode child describes the dialog, which the run loop shows as that of the result.
class ZORInsActionPopup final : public ConfigAction {
 public:
  enum ErrorNumber { kReturnCode = 1, kMissingXMLElement };
  static constexpr ActionErrorKey kErrorKeys[] = {{kReturnCode, "ReturnCode"},
                                                  {kMissingXMLElement, "MissingXMLElement"}};

  // Without one, there is no question to put, and the action fails.
  static constexpr std::string_view kDialogTag = "ReturnCode";

  using ConfigAction::ConfigAction;

 private:
  ResultCode DoExecute() override;
};
