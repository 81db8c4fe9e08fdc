// The variables of a media, by key and by name, in the order they were entered.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/ordered_table.h"

class ZORInsVariable;

class VariableTable {
 public:
  // Enters the variable under its MakeKey. Returns false when that key is taken.
  bool Insert(std::shared_ptr<ZORInsVariable> variable);
  void Clear();

  // Null when there is none.
  std::shared_ptr<ZORInsVariable> FindByKey(const std::string& key) const;
  // The first variable entered with that name, whatever its feature.
  std::shared_ptr<ZORInsVariable> FindByName(const std::string& name) const;

  std::size_t size() const { return by_key_.size(); }
  auto begin() const { return by_key_.begin(); }
  auto end() const { return by_key_.end(); }
  // The password variables among them, in the same order: a text is looked through for their
  // values often, and they are few.
  const std::vector<std::shared_ptr<ZORInsVariable>>& Passwords() const { return passwords_; }

 private:
  OrderedTable<std::shared_ptr<ZORInsVariable>> by_key_;
  std::unordered_map<std::string, std::shared_ptr<ZORInsVariable>> by_name_;
  std::vector<std::shared_ptr<ZORInsVariable>> passwords_;
};
