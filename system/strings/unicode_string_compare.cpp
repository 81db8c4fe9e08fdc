// VEKUnicodeString: equality and order.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "system/nls/code_page.h"
#include "system/strings/unicode_string.h"

namespace {

utf::Character ReadCharacter(std::u16string_view text) { return utf::ReadUTF16(text); }

// A byte that cannot be decoded gets a code of its own beyond Unicode, and so equals only itself.
utf::Character ReadCharacter(std::string_view text) {
  const char32_t byte = static_cast<unsigned char>(text.front());
  if (utf::IsAscii(byte)) return {byte, 1};
  return ZORSysCodePage::GetEnvConverter().ReadCharacter(text).value_or(
      utf::Character{utf::kLastCodePoint + byte, 1});
}

template <typename View>
VEKUnicodeString::Likeness LikenessOf(View left, View right) {
  auto likeness = VEKUnicodeString::kIdentical;
  while (!left.empty() && !right.empty()) {
    const utf::Character ours = ReadCharacter(left);
    const utf::Character theirs = ReadCharacter(right);
    if (ours.code != theirs.code) {
      if (VEKUnicodeChar::LowerCaseOf(ours.code) != VEKUnicodeChar::LowerCaseOf(theirs.code))
        return VEKUnicodeString::kDifferent;
      likeness = VEKUnicodeString::kEqualIgnoringCase;
    }
    left.remove_prefix(ours.size);
    right.remove_prefix(theirs.size);
  }
  return left.empty() && right.empty() ? likeness : VEKUnicodeString::kDifferent;
}

}  // namespace

bool VEKUnicodeString::operator==(const VEKUnicodeString& other) const {
  if (buffer_ == other.buffer_) return true;
  if (HoldsUTF16() || other.HoldsUTF16()) return AsUTF16() == other.AsUTF16();
  return AsMultiByte() == other.AsMultiByte();
}

bool VEKUnicodeString::operator==(const char* text) const {
  const std::string_view bytes = text ? text : "";
  if (!HoldsUTF16()) return AsMultiByte() == bytes;
  // ASCII is settled without converting, so that '?' never equals what would convert to it.
  const std::u16string_view units = AsUTF16();
  const auto [byte, unit] = std::ranges::mismatch(bytes, units, [](char left, VEKUC2Bytes right) {
    return utf::IsAscii(left) && left == right;
  });
  if (byte == bytes.end()) return unit == units.end();
  return !utf::IsAscii(*byte) && AsMultiByte() == bytes;
}

VEKUnicodeString::Likeness VEKUnicodeString::Compare(const VEKUnicodeString& other) const {
  if (buffer_ == other.buffer_) return kIdentical;
  if (HoldsUTF16() || other.HoldsUTF16()) return LikenessOf(AsUTF16(), other.AsUTF16());
  return LikenessOf(AsMultiByte(), other.AsMultiByte());
}

int VEKUnicodeString::CompareOrder(const VEKUnicodeString& other, int flags) const {
  if (HoldsUTF16() || other.HoldsUTF16() || (flags & kUnitOrder))
    return AsUTF16().compare(other.AsUTF16());
  return AsMultiByte().compare(other.AsMultiByte());
}

int VEKUnicodeString::CompareMultiByte(const VEKUnicodeString& other, int ignore_case) const {
  return ignore_case ? strcasecmp(ConvertToChar(), other.ConvertToChar())
                     : std::strcmp(ConvertToChar(), other.ConvertToChar());
}

int VEKUnicodeString::Collate(const VEKUnicodeString& other) const {
  return std::strcoll(ConvertToChar(), other.ConvertToChar());
}
