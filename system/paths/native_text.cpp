#include "system/paths/native_text.h"

#include "system/nls/code_page.h"
#include "system/strings/encoding/utf.h"
#include "system/strings/unicode_string.h"

namespace sysnet {

std::string ToNative(const VEKUnicodeString& text) {
  const std::string_view bytes = text.AsMultiByte();
  const bool faithful = VEKUnicodeString::FromMultiByte(bytes).AsUTF16() == text.AsUTF16();
  return faithful ? std::string{bytes} : text.ToUTF8();
}

std::string ToNative(const std::string& utf8) {
  if (utf::IsAscii(utf8) || ZORSysCodePage::GetEnvConverter().IsUTF8()) return utf8;
  return ToNative(VEKUnicodeString::FromUTF8(utf8));
}

bool HoldsUnreadableBytes(const VEKUnicodeString& text) {
  if (text.GetUTF8Ptr() && utf::IsAscii(text.AsMultiByte())) return false;
  return VEKUnicodeString::FromUTF16(text.AsUTF16()).AsMultiByte() != text.AsMultiByte();
}

std::string NativeToUTF8(std::string_view bytes) {
  if (utf::IsValidUTF8(bytes)) return std::string{bytes};
  const VEKUnicodeString text = VEKUnicodeString::FromMultiByte(bytes);
  if (!HoldsUnreadableBytes(text)) return text.ToUTF8();
  std::u16string units;
  for (const unsigned char byte : bytes) units += byte;
  return VEKUnicodeString::FromUTF16(units).ToUTF8();
}

}  // namespace sysnet
