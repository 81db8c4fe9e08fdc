// A body that grows as its bytes arrive, to be handed to a caller.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace http {

// Sizes come from the peer, so running out of memory is an ordinary failure.
class BodyBuffer {
 public:
  BodyBuffer() = default;
  BodyBuffer(BodyBuffer&& other) noexcept;
  BodyBuffer& operator=(BodyBuffer&& other) noexcept;

  // Room for `count` more bytes, or less when memory is short. Commit says how many were written.
  std::span<char> Prepare(std::size_t count);
  void Commit(std::size_t count) { size_ += count; }
  // False when memory is short.
  bool Append(BodyBuffer other);

  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.get(), size_}; }
  // The bytes and a terminator, to be released with delete[]; null when there are none.
  char* Release();

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // Without the terminator.
};

}  // namespace http
