// TomEESetenvFileWriteAction, which exports a variable in the application server's setenv script.
//
// The installer owns one block of the script for each `section`, by default the service's name:
//
//   ## Korvane - DO NOT MODIFY - <section> - BEGIN ##
//   KEY="value"
//   export KEY
//   ## Korvane - DO NOT MODIFY - <section> - END   ##
//
// An empty section stands for the lines outside all blocks. No other line is changed.
#pragma once

#include "engine/config-actions/config_action.h"

class ZORInsActionTomEESetenvFileWrite final : public ConfigAction {
 public:
  using ConfigAction::ConfigAction;

 private:
  ResultCode DoExecute() override;
};
