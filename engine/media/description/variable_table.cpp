#include "engine/media/description/variable_table.h"

#include <utility>

#include "engine/variables/variable.h"

bool VariableTable::Insert(std::shared_ptr<ZORInsVariable> variable) {
  if (!by_key_.Insert(variable->MakeKey(), variable)) return false;
  if (variable->IsPassword()) passwords_.push_back(variable);
  const std::string& name = variable->GetName();
  by_name_.try_emplace(name, std::move(variable));
  return true;
}

void VariableTable::Clear() {
  by_key_.Clear();
  by_name_.clear();
  passwords_.clear();
}

std::shared_ptr<ZORInsVariable> VariableTable::FindByKey(const std::string& key) const {
  const auto* found = by_key_.Find(key);
  return found ? *found : nullptr;
}

std::shared_ptr<ZORInsVariable> VariableTable::FindByName(const std::string& name) const {
  const auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : found->second;
}
