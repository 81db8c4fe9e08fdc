// The summary of the answers before an installation, and the result of a software-management run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/controllers/controller.h"

class ZORInsVariableResume;

class ZORInsControllerResume final : public ZORInsController {
 public:
  explicit ZORInsControllerResume(std::shared_ptr<ZORInsVariableResume> variable);

  // An entry may hold several lines.
  const std::vector<std::string>& GetTexts() const;

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
  // Clears the texts. Showing them does not, since Back shows them again.
  void Commit() override;

 private:
  bool SetDefaultValue_impl(bool silent) override { return silent; }
  std::string GetResumeText_impl() const override { return {}; }
  std::string GetLastLineNext() const override;
};
