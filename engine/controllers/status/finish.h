// The last panel of a run: what was installed, and the media's closing check boxes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/controllers/controller.h"
#include "engine/variables/items.h"

class ZORInsVariableCheckBoxes;

class ZORInsControllerFinish final : public ZORInsController {
 public:
  struct Component {
    std::string feature;
    std::string text;
  };

  // Works out the summary. Fails the run when a feature of a new product has a false "_DONE"
  // variable.
  explicit ZORInsControllerFinish(std::shared_ptr<ZORInsVariableCheckBoxes> variable);

  bool IsInstallOK() const { return install_ok_; }
  // Each sorted by text.
  const std::vector<Component>& GetNewComponents() const { return new_components_; }
  const std::vector<Component>& GetComponentsIncludedByDependency() const { return included_; }
  const std::vector<Component>& GetExtraContent() const { return extra_content_; }
  // The summary, one entry for each line.
  std::vector<std::string> GetContent() const;

  // Empty unless the installation succeeded.
  const std::vector<ZORInsItemCheckBoxes>& GetItems() const { return items_; }
  // Ignored for an index out of range or a fixed item.
  void Select(int index, bool checked);

  bool IsBackButtonEnabled() const override { return false; }
  bool IsCancelButtonEnabled() const override { return false; }
  bool AllowQuit() const override { return false; }
  std::string GetNextButtonLabel() const override;
  std::string GetMsgKey() const override;

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
  void Commit() override;

 private:
  bool SetDefaultValue_impl(bool silent) override;
  std::string GetLastLineNext() const override { return ".lastLineFinish"; }
  std::optional<std::string> GetLabel(int number) const override;

  void ListProducts();
  void CheckCompletion(const Component& product) const;
  void ListExtraContent();
  std::vector<std::string> GetLaunchedMediaContent() const;

  std::vector<Component> new_components_;
  std::vector<Component> included_;
  std::vector<Component> extra_content_;
  std::vector<ZORInsItemCheckBoxes> items_;
  bool install_ok_ = false;
};
