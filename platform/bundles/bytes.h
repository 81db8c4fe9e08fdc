// Little-endian integers, counted texts and large buffers, as bundle files need them.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

static_assert(std::endian::native == std::endian::little);

template <std::integral Integer>
void AppendInteger(std::string& bytes, Integer value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A 32-bit length followed by the text.
inline void AppendCountedText(std::string& bytes, std::string_view text) {
  AppendInteger(bytes, static_cast<std::uint32_t>(text.size()));
  bytes += text;
}

// Reads untrusted bytes in order. Taking more than is left gives zero or an empty text and clears
// ok(), so a caller checks once for each record.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : rest_{bytes} {}

  std::string_view Take(std::size_t size) {
    if (size > rest_.size()) ok_ = false;
    if (!ok_) return {};
    const std::string_view taken = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return taken;
  }

  template <std::integral Integer>
  Integer Take() {
    Integer value{};
    Take(sizeof value).copy(reinterpret_cast<char*>(&value), sizeof value);
    return value;
  }

  std::string_view TakeCountedText() { return Take(Take<std::uint32_t>()); }

  bool ok() const { return ok_; }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

// The content of an entry, which may run to gigabytes: growth leaves the new bytes untouched, and
// a lack of memory is an answer rather than an exception.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  [[nodiscard]] bool Reserve(std::size_t capacity);
  [[nodiscard]] bool Resize(std::size_t size);
  [[nodiscard]] bool Append(std::string_view bytes);

  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };

  std::unique_ptr<char, Free> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
