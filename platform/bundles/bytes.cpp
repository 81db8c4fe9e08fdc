#include "platform/bundles/bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <tuple>

namespace {

constexpr std::size_t kHugePageSize = 2 << 20;

// Faulting a large buffer in page by page costs more than compressing it. Only a hint.
void PreferHugePages(const char* bytes, std::size_t size) {
  const auto address = reinterpret_cast<std::uintptr_t>(bytes);
  const std::size_t into_page = address % getpagesize();
  madvise(reinterpret_cast<void*>(address - into_page), size + into_page, MADV_HUGEPAGE);
}

}  // namespace

bool ByteBuffer::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  char* const former = bytes_.release();
  char* const grown = static_cast<char*>(std::realloc(former, capacity));
  bytes_.reset(grown != nullptr ? grown : former);
  if (grown == nullptr) return false;
  capacity_ = capacity;
  if (capacity >= kHugePageSize) PreferHugePages(grown, capacity);
  return true;
}

bool ByteBuffer::Resize(std::size_t size) {
  if (!Reserve(size)) return false;
  size_ = size;
  return true;
}

bool ByteBuffer::Append(std::string_view bytes) {
  const std::size_t end = size_;
  // When twice the room cannot be had, Resize still tries for what is needed.
  if (end + bytes.size() > capacity_) std::ignore = Reserve(2 * capacity_);
  if (!Resize(end + bytes.size())) return false;
  bytes.copy(data() + end, bytes.size());
  return true;
}
