#include "system/strings/unicode_char.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "system/nls/code_page.h"

VEKUnicodeChar::VEKUnicodeChar(char byte) {
  if (utf::IsAscii(byte)) {
    code_ = static_cast<char32_t>(byte);
    multibyte_[0] = byte;
  } else {
    BuildFromMultiByte(&byte, 1);
  }
}

VEKUnicodeChar::VEKUnicodeChar(const char* multibyte) { BuildFromMultiByte(multibyte); }

int VEKUnicodeChar::BuildFromMultiByte(const char* multibyte, std::size_t size) {
  if (multibyte && size > 0) {
    const std::string text{multibyte, strnlen(multibyte, std::min(size, multibyte_.size() - 1))};
    const auto character =
        text.empty() ? utf::Character{} : ZORSysCodePage::GetEnvConverter().ReadCharacter(text);
    if (character) {
      SetCode(character->code);
      multibyte_[text.copy(multibyte_.data(), character->size)] = '\0';
      return 0;
    }
  }
  *this = '?';
  return 1;
}

std::u16string VEKUnicodeChar::ToUTF16() const {
  VEKUC2Bytes units[utf::kMaxUTF16Size];
  return {units, utf::WriteUTF16(code_, units)};
}

const char* VEKUnicodeChar::GetMultiByte() const {
  if (multibyte_[0] == '\0' && code_ != 0) {
    const std::string text = ZORSysCodePage::GetEnvConverter().ToMultiByte(ToUTF16());
    multibyte_[text.copy(multibyte_.data(), multibyte_.size() - 1)] = '\0';
  }
  return multibyte_.data();
}

bool VEKUnicodeChar::IsAlpha() const { return std::iswalpha(code_); }
bool VEKUnicodeChar::IsAlnum() const { return std::iswalnum(code_); }
bool VEKUnicodeChar::IsCntrl() const { return std::iswcntrl(code_); }
bool VEKUnicodeChar::IsDigit() const { return std::iswdigit(code_); }
bool VEKUnicodeChar::IsGraph() const { return std::iswgraph(code_); }
bool VEKUnicodeChar::IsLower() const { return std::iswlower(code_); }
bool VEKUnicodeChar::IsUpper() const { return std::iswupper(code_); }
bool VEKUnicodeChar::IsPrint() const { return std::iswprint(code_); }
bool VEKUnicodeChar::IsPunct() const { return std::iswpunct(code_); }
bool VEKUnicodeChar::IsSpace() const { return std::iswspace(code_); }
bool VEKUnicodeChar::IsXDigit() const { return std::iswxdigit(code_); }

char32_t VEKUnicodeChar::UpperCaseOf(char32_t code) {
  if (!utf::IsAscii(code)) return std::towupper(code);
  return code >= U'a' && code <= U'z' ? code - U'a' + U'A' : code;
}

char32_t VEKUnicodeChar::LowerCaseOf(char32_t code) {
  if (!utf::IsAscii(code)) return std::towlower(code);
  return code >= U'A' && code <= U'Z' ? code - U'A' + U'a' : code;
}

int VEKUnicodeChar::Collate(const VEKUnicodeChar& other) const {
  const wchar_t left[] = {static_cast<wchar_t>(code_), L'\0'};
  const wchar_t right[] = {static_cast<wchar_t>(other.code_), L'\0'};
  return std::wcscoll(left, right);
}

void VEKUnicodeChar::SetCode(char32_t code) {
  if (code != code_) multibyte_[0] = '\0';
  code_ = code;
}
