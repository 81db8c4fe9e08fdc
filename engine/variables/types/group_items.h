// What the three kinds of group have in common in reading and writing their items.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/variables/base_group.h"
#include "engine/vocabulary/setting.h"

// Null when the group has no such item.
template <typename Item>
Item* FindItem(const ZORInsVariableBaseGroup::ItemContainer& items, const std::string& name) {
  const auto* item = items.Find(name);
  return item ? &Item::StaticCast(*item) : nullptr;
}

template <typename Item>
std::vector<Item> CopyItems(const ZORInsVariableBaseGroup::ItemContainer& items) {
  std::vector<Item> copies;
  copies.reserve(items.size());
  for (const auto& item : items) copies.push_back(Item::StaticCast(item));
  return copies;
}

// Every child of the declaration but its message parameters, whatever its tag.
std::vector<std::shared_ptr<XML::Element>> ItemElementsOf(const VariableDeclaration& declaration);

ZORInsVariableSetting MakeItemSetting(const ZORInsVariable& group, const std::string& item,
                                      bool ticked, ZORInsVariable::SetBy set_by, bool fixed);

// Completes a SetVariable element of an answers file.
void WriteItemAnswer(XML::Element& answer, const std::string& item, bool ticked);

// Both append an Item element of a listener report.
XML::Element& AppendItemValue(XML::Element& parent, const std::string& item, bool ticked);
void AppendItemState(XML::Element& parent, const ZORInsVariableSetting& state);
