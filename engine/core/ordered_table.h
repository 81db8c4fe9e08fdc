// A table that finds values by key and walks them in the order they came.
#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

// Every operation takes constant time. A value keeps its address until it is erased.
template <typename Value>
class OrderedTable {
 public:
  OrderedTable() = default;
  OrderedTable(OrderedTable&&) = default;
  OrderedTable& operator=(OrderedTable&&) = default;

  // The first value of a key stays: returns false and drops `value` when the key is taken.
  bool Insert(const std::string& key, Value value) {
    if (index_.contains(key)) return false;
    values_.push_back(std::move(value));
    index_.emplace(key, std::prev(values_.end()));
    return true;
  }

  // Null when the key is absent.
  const Value* Find(const std::string& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &*found->second;
  }
  Value* Find(const std::string& key) { return const_cast<Value*>(std::as_const(*this).Find(key)); }

  void Erase(const std::string& key) {
    if (const auto entry = index_.extract(key)) values_.erase(entry.mapped());
  }

  // Asks `predicate` about every value, in no particular order.
  template <typename Predicate>
  void EraseIf(Predicate predicate) {
    std::erase_if(index_, [&](const auto& entry) {
      if (!predicate(std::as_const(*entry.second))) return false;
      values_.erase(entry.second);
      return true;
    });
  }

  void Clear() { *this = {}; }

  bool empty() const { return values_.empty(); }
  std::size_t size() const { return values_.size(); }
  auto begin() { return values_.begin(); }
  auto end() { return values_.end(); }
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }

 private:
  std::list<Value> values_;
  std::unordered_map<std::string, typename std::list<Value>::iterator> index_;
};
