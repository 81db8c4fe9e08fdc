// A growable array of fixed-size elements that knows nothing of what they are.
#pragma once

#include <cstddef>

#include "system/result.h"

// The owner constructs and destroys the elements. They are moved as raw bytes, so they must not
// point into themselves. Every refusal is kFail and changes nothing.
class VEKSysTSArrayListAbstractCtnr {
 public:
  explicit VEKSysTSArrayListAbstractCtnr(int element_size) : element_size_{element_size} {}
  ~VEKSysTSArrayListAbstractCtnr();
  VEKSysTSArrayListAbstractCtnr(const VEKSysTSArrayListAbstractCtnr&) = delete;
  VEKSysTSArrayListAbstractCtnr& operator=(const VEKSysTSArrayListAbstractCtnr&) = delete;

  void* data() const { return data_; }  // Null while the capacity is 0.
  int count() const { return count_; }
  int capacity() const { return capacity_; }
  int element_size() const { return element_size_; }
  // Declares how many elements are in use, at most the capacity.
  void set_count(int count) { count_ = count; }

  // Forgets the elements and makes sure of a capacity of at least `capacity`.
  HRESULT ReInit(int capacity);
  // Reallocates to exactly `capacity`, which must not be below the count.
  HRESULT SetCapacity(int capacity);
  // Opens `slots` unfilled elements at `position` and counts them.
  HRESULT MakeRoom(int position, int slots);
  // The ranges may overlap. The count stays.
  HRESULT Move(int to, int from, int elements);

  HRESULT CheckIndex(int index) const;
  // Refuses an empty range.
  HRESULT CheckRange(int from, int to) const;

 private:
  std::size_t Bytes(int elements) const;

  std::byte* data_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  const int element_size_;
};
