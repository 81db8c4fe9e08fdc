#include "system/strings/ts_unicode_string.h"

HRESULT VEKSysTSUnicodeString::Set(const char* text) {
  if (!text) return kOk;
  *this = text;
  return IsEmpty() ? kFail : kOk;
}

HRESULT VEKSysTSUnicodeString::BuildFromNum(int value, const char* format) {
  return VEKUnicodeString::BuildFromNum(value, format) > 0 ? kOk : kFail;
}

HRESULT VEKSysTSUnicodeString::ConvertToNum(int* value, const char* format) const {
  return VEKUnicodeString::ConvertToNum(value, format) > 0 ? kOk : kFail;
}

bool VEKSysTSUnicodeString::HasRange(int start, int end) const {
  return 0 <= start && start <= end && end <= StoredLength();
}

VEKSysTSUnicodeString VEKSysTSUnicodeString::SubString(int start, int end) const {
  if (!HasRange(start, end)) return {};
  return HoldsUTF16() ? FromUTF16(AsUTF16().substr(start, end - start))
                      : FromMultiByte(AsMultiByte().substr(start, end - start));
}

VEKSysTSUnicodeString& VEKSysTSUnicodeString::Append(const VEKSysTSUnicodeString& text, int start,
                                                     int end) {
  if (IsEmpty()) return *this = text.SubString(start, end);
  Append(text.SubString(start, end), VEKUnicodeString{});
  return *this;
}

HRESULT VEKSysTSUnicodeString::Insert(int position, const VEKSysTSUnicodeString& text) {
  return ReplaceSubString(position, position, text);
}

HRESULT VEKSysTSUnicodeString::Insert(int position, const VEKSysTSUnicodeString& text, int start,
                                      int end) {
  if (!text.HasRange(start, end) || start == end) return kFail;
  return Insert(position, text.SubString(start, end));
}

HRESULT VEKSysTSUnicodeString::ReplaceSubString(int start, int end,
                                                const VEKSysTSUnicodeString& replacement) {
  if (!HasRange(start, end)) return kFail;
  if (start == StoredLength()) {
    Append(replacement);
  } else {
    *this = SubString(0, start) + replacement + SubString(end, StoredLength());
  }
  return kOk;
}

int VEKSysTSUnicodeString::ReplaceSubString(const VEKSysTSUnicodeString& what,
                                            const VEKSysTSUnicodeString& replacement, int start) {
  const int position = SearchSubString(what, start);
  if (position != kNoPosition)
    VEKUnicodeString::ReplaceSubString(position, what.GetLengthInChar(), replacement);
  return position;
}
