// The panel for a group of check boxes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/controllers/controller.h"
#include "engine/variables/items.h"

class ZORInsVariableCheckBoxes;

class ZORInsControllerCheckBoxes final : public ZORInsController {
 public:
  explicit ZORInsControllerCheckBoxes(std::shared_ptr<ZORInsVariableCheckBoxes> variable);

  // Labelled and in panel order, without the select-all and select-none entries.
  const std::vector<ZORInsItemCheckBoxes>& GetItems() const { return items_; }
  // Ignored for an index out of range, a fixed item, and while one of the two entries is ticked.
  void Select(int index, bool checked);
  // Honours the two entries.
  std::size_t CountSelectedItems() const;

  bool HasSelectAll() const { return select_all_.has_value(); }
  bool HasSelectNone() const { return select_none_.has_value(); }
  // Null when the group has no such entry.
  const ZORInsItemCheckBoxes* GetSelectAll() const { return select_all_ ? &*select_all_ : nullptr; }
  const ZORInsItemCheckBoxes* GetSelectNone() const {
    return select_none_ ? &*select_none_ : nullptr;
  }
  std::string GetSelectAllLabel() const;
  std::string GetSelectNoneLabel() const;
  // Ticking one entry clears the other. Neither touches the items' own flags.
  void SelectAll(bool checked);
  void SelectNone(bool checked);

  PanelAnswer Display(ZORInsDisplay& display) override;
  ResultCode Check() override;
  void Commit() override;

 private:
  bool SetDefaultValue_impl(bool silent) override;
  std::string GetResumeText_impl() const override;

  bool IsAllTicked() const { return select_all_ && select_all_->checked; }
  bool IsNoneTicked() const { return select_none_ && select_none_->checked; }
  // Nothing when the entry takes no part; else whether the panel needs no input.
  std::optional<bool> TakeEntryPreset(std::optional<ZORInsItemCheckBoxes>& entry,
                                      std::optional<ZORInsItemCheckBoxes>& other, bool silent,
                                      std::string& errors);

  std::vector<ZORInsItemCheckBoxes> items_;
  std::optional<ZORInsItemCheckBoxes> select_all_;
  std::optional<ZORInsItemCheckBoxes> select_none_;
};
