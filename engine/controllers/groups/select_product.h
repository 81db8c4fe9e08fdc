// The panel on which the administrator chooses products.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/controllers/controller.h"
#include "engine/variables/items.h"

class ZORInsVariableSelectProduct;

class ZORInsControllerSelectProduct final : public ZORInsController {
 public:
  explicit ZORInsControllerSelectProduct(std::shared_ptr<ZORInsVariableSelectProduct> variable);

  // The products that can still be changed, with label and group; those of one group are adjacent.
  const std::vector<ZORInsItemSelectProduct>& GetItems() const { return items_; }
  // An index out of range is ignored.
  void Select(int index, bool selected);
  // A line that tells the disk space of the current choice.
  std::string GetSizeLabel() const;

  PanelAnswer Display(ZORInsDisplay& display) override;
  // Checks prerequisites. An empty choice and disk space are for the installation state to refuse.
  ResultCode Check() override;
  void Commit() override;

 private:
  bool SetDefaultValue_impl(bool silent) override;
  std::string GetResumeText_impl() const override;

  std::vector<std::string> GetChosenProducts() const;

  std::vector<ZORInsItemSelectProduct> items_;
};
