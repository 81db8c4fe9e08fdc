// The items of group variables. Variables hand out copies, which the controllers label and sort.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "engine/core/enums.h"
#include "engine/variables/variable.h"

struct ZORInsItemBaseGroup {
  explicit ZORInsItemBaseGroup(std::string item_name) : name(std::move(item_name)) {}
  ZORInsItemBaseGroup(const ZORInsItemBaseGroup&) = default;
  ZORInsItemBaseGroup(ZORInsItemBaseGroup&&) = default;
  ZORInsItemBaseGroup& operator=(const ZORInsItemBaseGroup&) = default;
  ZORInsItemBaseGroup& operator=(ZORInsItemBaseGroup&&) = default;
  virtual ~ZORInsItemBaseGroup() = default;

  std::string name;
  std::string label;  // Filled by the controller, in its copy.
};

// Gives each item class its StaticCast, for a caller that knows the type of the group.
template <typename Item>
struct GroupItem : ZORInsItemBaseGroup {
  using ZORInsItemBaseGroup::ZORInsItemBaseGroup;

  static Item& StaticCast(const std::unique_ptr<ZORInsItemBaseGroup>& item) {
    return static_cast<Item&>(*item);
  }
};

struct ZORInsItemCheckBoxes final : GroupItem<ZORInsItemCheckBoxes> {
  ZORInsItemCheckBoxes(std::string item_name, std::string catalog, bool is_checked, bool is_fixed)
      : GroupItem(std::move(item_name)),
        msgCatalog(std::move(catalog)),
        checked(is_checked),
        fixed(is_fixed) {}

  std::string msgCatalog;  // Of the label; empty for the panel's own.
  bool checked;
  bool fixed;
  ZORInsVariable::SetBy setBy = ZORInsVariable::SetBy::kEngine;
};

struct ZORInsItemRadioButtons final : GroupItem<ZORInsItemRadioButtons> {
  ZORInsItemRadioButtons(std::string item_name, std::string catalog)
      : GroupItem(std::move(item_name)), msgCatalog(std::move(catalog)) {}

  std::string msgCatalog;  // Of the label; empty for the panel's own.
};

// A product. Its name is that of the feature that installs it.
struct ZORInsItemSelectProduct final : GroupItem<ZORInsItemSelectProduct> {
  ZORInsItemSelectProduct(std::string item_name, bool is_selected, bool new_on_hot_fix,
                          ZORInsEnum::PrereqType role)
      : GroupItem(std::move(item_name)),
        selected(is_selected),
        newOnHF(new_on_hot_fix),
        prereqType(role) {}

  // Whether the administrator may still select or clear the product.
  bool IsModifiable() const { return !fixed && setBy != ZORInsVariable::SetBy::kPreviousInstall; }

  std::string groupName;  // Filled by the controller, in its copy.
  bool selected;
  bool newOnHF;
  ZORInsEnum::PrereqType prereqType;
  bool fixed = false;
  ZORInsVariable::SetBy setBy = ZORInsVariable::SetBy::kEngine;
};
