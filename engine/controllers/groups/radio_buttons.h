// The panel for one choice among several.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/controllers/controller.h"
#include "engine/variables/items.h"
#include "engine/variables/types/radio_buttons.h"

class ZORInsControllerRadioButtons final : public ZORInsController {
 public:
  explicit ZORInsControllerRadioButtons(std::shared_ptr<ZORInsVariableRadioButtons> variable);

  // Labelled and in panel order.
  const std::vector<ZORInsItemRadioButtons>& GetItems() const { return items_; }
  int GetSelectedIndex() const { return selected_; }
  // An index out of range is ignored.
  void Select(int index);
  ZORInsVariableRadioButtons::UIStyle GetUIStyle() const;

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
  void Commit() override;

 private:
  bool SetDefaultValue_impl(bool silent) override;
  std::string GetResumeText_impl() const override;

  std::vector<ZORInsItemRadioButtons> items_;
  int selected_ = 0;
};
