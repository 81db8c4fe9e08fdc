// A panel that only shows its labels.
#pragma once

#include <memory>
#include <string>

#include "engine/controllers/controller.h"

class ZORInsVariableInfoPanel;

class ZORInsControllerInfoPanel final : public ZORInsController {
 public:
  explicit ZORInsControllerInfoPanel(std::shared_ptr<ZORInsVariableInfoPanel> variable);

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
  void Commit() override {}

 private:
  bool SetDefaultValue_impl(bool silent) override;
  std::string GetResumeText_impl() const override { return {}; }
};
