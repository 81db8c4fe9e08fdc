// A list of unicode strings whose positions start at 1.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "system/strings/unicode_string.h"

class VEKListValVEKUnicodeString {
 public:
  int Size() const { return static_cast<int>(items_.size()); }
  void Append(VEKUnicodeString text) { items_.push_back(std::move(text)); }
  void RemoveAll() { items_.clear(); }

  // Throws std::out_of_range unless 1 <= position <= Size().
  const VEKUnicodeString& operator[](int position) const {
    return items_.at(static_cast<std::size_t>(position) - 1);
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<VEKUnicodeString> items_;
};
