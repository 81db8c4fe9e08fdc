#include "webclient/base/body_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

namespace http {
namespace {

// Linux grants memory that it does not have, and kills a process once that is used. An endless body
// must fail well before, while the machine's other programs still have theirs.
std::size_t LargestCapacity() {
  constexpr std::size_t kShareOfMemory = 4;
  static const std::size_t largest =
      static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) / kShareOfMemory * sysconf(_SC_PAGESIZE);
  return largest;
}

}  // namespace

BodyBuffer::BodyBuffer(BodyBuffer&& other) noexcept { *this = std::move(other); }

BodyBuffer& BodyBuffer::operator=(BodyBuffer&& other) noexcept {
  bytes_ = std::move(other.bytes_);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  return *this;
}

std::span<char> BodyBuffer::Prepare(std::size_t count) {
  if (count > capacity_ - size_) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + count);
    if (capacity > LargestCapacity()) return {};
    std::unique_ptr<char[]> grown{new (std::nothrow) char[capacity + 1]};
    if (!grown) return {};
    std::copy_n(bytes_.get(), size_, grown.get());
    bytes_ = std::move(grown);
    capacity_ = capacity;
  }
  return {bytes_.get() + size_, count};
}

bool BodyBuffer::Append(BodyBuffer other) {
  if (size_ == 0) {
    *this = std::move(other);
    return true;
  }
  const std::span<char> room = Prepare(other.size_);
  std::copy_n(other.bytes_.get(), room.size(), room.data());
  Commit(room.size());
  return room.size() == other.size_;
}

char* BodyBuffer::Release() {
  BodyBuffer released = std::move(*this);
  if (released.size_ == 0) return nullptr;
  released.bytes_[released.size_] = '\0';
  return released.bytes_.release();
}

}  // namespace http
