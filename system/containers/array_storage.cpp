#include "system/containers/array_storage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr std::int64_t kFirstCapacity = 4;
constexpr std::int64_t kMaxCount = std::numeric_limits<int>::max();

}  // namespace

VEKSysTSArrayListAbstractCtnr::~VEKSysTSArrayListAbstractCtnr() { delete[] data_; }

std::size_t VEKSysTSArrayListAbstractCtnr::Bytes(int elements) const {
  return static_cast<std::size_t>(elements) * element_size_;
}

HRESULT VEKSysTSArrayListAbstractCtnr::ReInit(int capacity) {
  if (capacity < 0) return kFail;
  count_ = 0;
  return SetCapacity(std::max(capacity, capacity_));
}

HRESULT VEKSysTSArrayListAbstractCtnr::SetCapacity(int capacity) {
  if (capacity < count_) return kFail;
  if (capacity == capacity_) return kOk;
  std::byte* const data = capacity > 0 ? new std::byte[Bytes(capacity)] : nullptr;
  std::copy_n(data_, Bytes(count_), data);
  delete[] std::exchange(data_, data);
  capacity_ = capacity;
  return kOk;
}

HRESULT VEKSysTSArrayListAbstractCtnr::MakeRoom(int position, int slots) {
  const std::int64_t needed = std::int64_t{count_} + slots;
  if (position < 0 || position > count_ || slots < 0 || needed > kMaxCount) return kFail;
  if (slots == 0) return kOk;
  if (needed > capacity_) {
    const std::int64_t grown = capacity_ == 0 ? kFirstCapacity : std::int64_t{capacity_} * 2;
    SetCapacity(static_cast<int>(std::clamp(grown, needed, kMaxCount)));
  }
  Move(position + slots, position, count_ - position);
  count_ += slots;
  return kOk;
}

HRESULT VEKSysTSArrayListAbstractCtnr::Move(int to, int from, int elements) {
  if (!data_ || std::min({to, from, elements}) < 0 || elements > capacity_ - std::max(to, from)) {
    return kFail;
  }
  std::memmove(data_ + Bytes(to), data_ + Bytes(from), Bytes(elements));
  return kOk;
}

HRESULT VEKSysTSArrayListAbstractCtnr::CheckIndex(int index) const {
  return index >= 0 && index < count_ ? kOk : kFail;
}

HRESULT VEKSysTSArrayListAbstractCtnr::CheckRange(int from, int to) const {
  return from >= 0 && from < to && to <= count_ ? kOk : kFail;
}
