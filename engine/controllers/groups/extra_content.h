// The panel that offers all extra content of a media as one yes-or-no choice.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/controllers/controller.h"

class ZORInsVariableCheckBoxes;

// The choice is kept in the "_All" entry of the variable SelectExtraProduct.
class ZORInsControllerExtraContent final : public ZORInsController {
 public:
  explicit ZORInsControllerExtraContent(std::shared_ptr<ZORInsVariableCheckBoxes> variable);

  bool IsSelected() const { return selected_; }
  void Select(bool selected) { selected_ = selected; }
  // The descriptions of what is offered, sorted.
  const std::vector<std::string>& GetExtraContent() const { return descriptions_; }
  std::string GetExtraContentLabel() const;
  const std::string& GetSizeLabel() const { return size_label_; }

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
  void Commit() override;

 private:
  bool SetDefaultValue_impl(bool silent) override;
  std::string GetResumeText_impl() const override;

  std::vector<std::string> descriptions_;
  std::string size_label_;
  bool selected_ = true;
};
