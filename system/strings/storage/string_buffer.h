// The reference-counted buffer behind every string class.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/strings/encoding/utf.h"

// A header followed directly by terminated text: bytes in the process code page (a char buffer) or
// UTF-16 (a unicode buffer). The other form, the second view, is computed on demand and cached.
// Any number of threads may share a buffer; it is written only by a sole holder, after a Reserve.
//
// Whatever creates a buffer gives the empty instance for a count of 0 and when memory is short.
class VEKInterUnicodeString {
 public:
  static constexpr VEKInterUnicodeString* Empty() { return &empty_; }

  // Buffers of length `count`, with one reference. The first two leave the text to the caller.
  static VEKInterUnicodeString* CreateChar(std::size_t count);
  static VEKInterUnicodeString* CreateUnicode(std::size_t count);
  static VEKInterUnicodeString* CreateRepeated(char32_t code, std::size_t count);

  VEKInterUnicodeString* AddReference() {
    if (this != Empty()) references_.fetch_add(1, std::memory_order_relaxed);
    return this;
  }

  // Returns the references that remain; -1 for the empty instance, which is not counted.
  int Release();

  // Trade the caller's reference for one to an exclusive buffer with room for `count` units. With
  // `keep` it starts with the present text, as far as that fits; with `grow` a full buffer grows by
  // half at least. The first two require a buffer of their kind, the next two convert.
  [[nodiscard]] VEKInterUnicodeString* ReserveChar(std::size_t count, bool keep, bool grow);
  [[nodiscard]] VEKInterUnicodeString* ReserveUnicode(std::size_t count, bool keep, bool grow);
  [[nodiscard]] VEKInterUnicodeString* ReserveAsChar(std::size_t count, bool keep, bool grow);
  [[nodiscard]] VEKInterUnicodeString* ReserveAsUnicode(std::size_t count, bool keep, bool grow);
  [[nodiscard]] VEKInterUnicodeString* Unshare();

  // The stored text, for writing. SetLength ends every change: it terminates the text and forgets
  // the second view and the hash key.
  template <typename Unit>
  Unit* Text() {
    return reinterpret_cast<Unit*>(reinterpret_cast<char*>(this) + kHeaderSize);
  }
  void SetLength(std::size_t length);

  // Either form of the text, terminated, valid until the buffer changes or goes.
  std::u16string_view GetUnicodeView();
  std::string_view GetMultiByteView();

  // Computed over the UTF-16 form, so that it does not depend on the kind. Bundles store it.
  std::int32_t GetHashKey();

  bool IsUnicode() const { return flags_.load(std::memory_order_relaxed) & kUnicode; }
  bool HasSecondView() const { return second_view_.load(std::memory_order_acquire) != nullptr; }
  std::size_t length() const { return static_cast<std::size_t>(length_); }
  std::size_t capacity() const { return static_cast<std::size_t>(capacity_); }  // With terminator.

 private:
  struct SecondView;
  enum Flag : std::uint16_t { kUnicode = 1, kHashOutOfDate = 2 };

  // The text starts at `first_unit_`, inside what would be the padding of the header.
  static constexpr std::size_t kHeaderSize = 26;

  constexpr VEKInterUnicodeString() = default;

  static VEKInterUnicodeString* InitInPlace(void* memory, std::size_t capacity, bool unicode);
  template <typename Unit>
  static VEKInterUnicodeString* Create(std::size_t count);
  template <typename Unit>
  VEKInterUnicodeString* Reserve(std::size_t count, bool keep, bool grow);
  template <typename Unit>
  VEKInterUnicodeString* Replace(std::size_t count, std::basic_string_view<Unit> kept);
  template <typename Unit, typename Convert>
  std::basic_string_view<Unit> GetSecondView(std::size_t max_length, Convert convert);
  void _DeleteSecondView();

  static VEKInterUnicodeString empty_;

  std::atomic<SecondView*> second_view_ = nullptr;
  std::int32_t length_ = 0;
  std::int32_t capacity_ = 0;
  std::atomic<std::int32_t> hash_key_ = 0;
  std::atomic<std::int32_t> references_ = 1;
  std::atomic<std::uint16_t> flags_ = 0;
  [[maybe_unused]] VEKUC2Bytes first_unit_ = 0;
};
