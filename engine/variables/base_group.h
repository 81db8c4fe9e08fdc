// The base of the variables whose value is a set of named items.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/ordered_table.h"
#include "engine/variables/items.h"
#include "engine/variables/variable.h"

// Item names are unique, and items keep the order in which they were added.
class ZORInsVariableBaseGroup : public ZORInsVariable {
 public:
  using ItemContainer = OrderedTable<std::unique_ptr<ZORInsItemBaseGroup>>;

  Kind GetKind() const final { return Kind::kGroup; }

  // Whether other features and actions may add items.
  bool CanSubscribe() const { return can_subscribe_; }

  // Adds an item and journals it. Returns false, and changes nothing, when the group takes no items
  // or has that name already.
  bool AddItem(const XML::Element& item, const std::string& msg_catalog);
  bool AddItem(const std::string& name);
  // Reads an item element as AddItem does, and keeps nothing: the check of a media has a group read
  // the items that an AddInGroup holds for it, which an installation reads only when it adds them.
  void ReadItem(const XML::Element& item) const { MakeItem(item, {}); }
  // Not journaled. An unknown name is ignored.
  void RemoveItem(const std::string& name);

  bool HasItem(const std::string& name) const { return items_.Find(name) != nullptr; }
  virtual bool IsItemSelected(const std::string& name) const = 0;
  virtual std::size_t GetItemCount() const { return items_.size(); }
  // Does nothing for an unknown name, or in a group whose items cannot be fixed one by one.
  virtual void SetItemFixed(const std::string& /*name*/, bool /*fixed*/, SetBy /*set_by*/) {}

 protected:
  ZORInsVariableBaseGroup(const VariableDeclaration& declaration, Type type);

  // The item that AddItem adds for an element.
  virtual std::unique_ptr<ZORInsItemBaseGroup> MakeItem(const XML::Element& element,
                                                        const std::string& msg_catalog) const = 0;
  // Called after an item came and before one goes, for groups that keep counts.
  virtual void OnItemInserted(const ZORInsItemBaseGroup& /*item*/) {}
  virtual void OnItemRemoving(const ZORInsItemBaseGroup& /*item*/) {}

  bool CanDisplay() const override;

  // Appends an item without journaling it. The first item of a name stays.
  bool InsertItem(std::unique_ptr<ZORInsItemBaseGroup> item);
  const ItemContainer& items() const { return items_; }
  void AllowSubscription() { can_subscribe_ = true; }

 private:
  ItemContainer items_;
  bool can_subscribe_;
};
