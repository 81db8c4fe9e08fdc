// The panel for a TCP port.
#pragma once

#include <memory>
#include <string>

#include "engine/controllers/values/base_string.h"

class ZORInsVariablePort;

class ZORInsControllerPort final : public ZORInsControllerBaseString {
 public:
  explicit ZORInsControllerPort(std::shared_ptr<ZORInsVariablePort> variable);

  // Whether the front end asks the question of GetCheckFreePortLabel.
  bool AskToCheckFreePort() const;
  std::string GetCheckFreePortLabel() const;
  bool GetCheckFreePort() const { return check_free_port_; }
  void SetCheckFreePort(bool check) { check_free_port_ = check; }

  PanelAnswer Display(ZORInsDisplay& display) override;
  // With the check on, refuses a port in use and locks a free one against other installers.
  ResultCode Check() override;
  void Commit() override;

 private:
  bool Reserve(int port) const;

  bool check_free_port_;
};
