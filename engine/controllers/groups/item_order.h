// The order in which a panel lists the items of a group.
#pragma once

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

// `sort` is the group's attribute; an unknown one keeps the declared order. Texts are compared byte
// by byte, and "alpha_desc" means ascending by description.
template <typename Item>
void SortItems(std::vector<Item>& items, const std::string& sort) {
  if (sort == "alpha" || sort == "alpha_name") {
    std::ranges::sort(items, {}, &Item::name);
  } else if (sort == "alpha_desc" || sort == "slt_prd" || sort == "softMgt") {
    std::ranges::sort(items, {}, [](const Item& item) { return std::tie(item.label, item.name); });
  }
}

// Null for an index out of range.
template <typename Item>
Item* ItemAt(std::vector<Item>& items, int index) {
  return index >= 0 && index < std::ssize(items) ? &items[index] : nullptr;
}
