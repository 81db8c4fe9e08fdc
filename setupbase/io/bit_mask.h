// A set of enumerators, held as the bits of one word.
#pragma once

#include <cstdint>
#include <initializer_list>

// The enumerators of `E` are the bit values themselves: 1, 2, 4 and so on. A single enumerator
// converts to a set, and several are written in braces: {Type::Directory, Type::Link}.
template <typename E>
class BitMask {
 public:
  constexpr BitMask() = default;
  constexpr BitMask(E member) : bits_{static_cast<std::uint32_t>(member)} {}
  constexpr BitMask(std::initializer_list<E> members) {
    for (const E member : members) *this |= member;
  }
  static constexpr BitMask FromBits(std::uint32_t bits) {
    BitMask mask;
    mask.bits_ = bits;
    return mask;
  }

  constexpr std::uint32_t GetBits() const { return bits_; }
  constexpr bool IsEmpty() const { return bits_ == 0; }
  constexpr bool Has(E member) const { return HasAny(member); }
  constexpr bool HasAny(BitMask other) const { return (bits_ & other.bits_) != 0; }
  constexpr BitMask Without(BitMask other) const { return FromBits(bits_ & ~other.bits_); }

  constexpr BitMask& operator|=(BitMask other) {
    bits_ |= other.bits_;
    return *this;
  }
  friend constexpr BitMask operator|(BitMask a, BitMask b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr BitMask operator&(BitMask a, BitMask b) { return FromBits(a.bits_ & b.bits_); }
  friend constexpr bool operator==(BitMask a, BitMask b) { return a.bits_ == b.bits_; }

 private:
  std::uint32_t bits_ = 0;
};
