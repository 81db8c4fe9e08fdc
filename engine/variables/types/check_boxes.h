// A group of boxes of which any number may be ticked.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/variables/base_group.h"
#include "engine/variables/items.h"

// The group may have a select-all and a select-none entry, held as the items "_All" and "_None".
// They change how the other items read, not the flags of those items: IsItemSelected and
// IsItemFixed honour them, GetItems and GetSettings give each box's own state.
class ZORInsVariableCheckBoxes final : public ZORInsVariableBaseGroup {
 public:
  explicit ZORInsVariableCheckBoxes(const VariableDeclaration& declaration);

  const std::string& GetSort() const { return sort_; }
  bool IsAtLeastOne() const { return at_least_one_; }

  bool HasAllItem() const { return has_all_; }
  bool HasNoneItem() const { return has_none_; }
  // A nameless item when the group has no such entry.
  ZORInsItemCheckBoxes GetAllItem() const;
  ZORInsItemCheckBoxes GetNoneItem() const;
  // Both leave the two entries out.
  std::vector<ZORInsItemCheckBoxes> GetItems() const;
  std::size_t GetItemCount() const override;

  bool IsItemSelected(const std::string& name) const override;
  bool IsItemFixed(const std::string& name) const;
  // Changes a fixed item too. An unknown name is ignored.
  void SetItemChecked(const std::string& name, bool checked, SetBy set_by);
  void SetItemFixed(const std::string& name, bool fixed, SetBy set_by) override;

  // Also true when one of the two entries, or every box, is fixed.
  bool IsFixed() const override;
  std::vector<ZORInsVariableSetting> GetSettings() const override;
  void WriteXML(XML::Element& parent) const override;
  void WriteValueXML(XML::Element& element) const override;

 private:
  bool SetFromSetting(const ZORInsVariableSetting& setting, bool allow_fix) override;
  std::unique_ptr<ZORInsItemBaseGroup> MakeItem(const XML::Element& element,
                                                const std::string& msg_catalog) const override;
  void OnItemInserted(const ZORInsItemBaseGroup& item) override;
  void OnItemRemoving(const ZORInsItemBaseGroup& item) override;

  // A nameless item when the group has none of that name.
  ZORInsItemCheckBoxes CopyOf(const std::string& name) const;
  bool HasFixedEntry() const;

  std::string sort_;
  bool at_least_one_;
  bool has_all_ = false;
  bool has_none_ = false;
  std::size_t open_boxes_ = 0;  // Not fixed. Counted, because every setting asks IsFixed.
};
