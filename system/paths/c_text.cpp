#include "system/paths/c_text.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "system/paths/native_text.h"
#include "system/strings/encoding/utf.h"

namespace {

template <typename Char>
int CopyBounded(Char* target, std::size_t size, const Char* source) {
  if (!target || !source || size == 0) return -1;
  target[std::basic_string_view{source}.copy(target, size - 1)] = 0;
  return 0;
}

template <typename Char>
int AppendBounded(Char* target, std::size_t size, const Char* source) {
  if (!target || !source) return -1;
  const std::size_t used = std::find(target, target + size, Char{}) - target;
  return used == size ? 0 : CopyBounded(target + used, size - used, source);
}

template <typename Char>
Char* NewCopy(std::basic_string_view<Char> text) {
  auto* copy = new Char[text.size() + 1];
  copy[text.copy(copy, text.size())] = 0;
  return copy;
}

std::u16string_view Units(const VEKUC2Bytes* text) { return text ? text : u""; }

int FindInList(const char* text, std::va_list candidates,
               int (*compare)(const char*, const char*)) {
  if (!text) return -1;
  while (const char* candidate = va_arg(candidates, const char*)) {
    if (compare(text, candidate) == 0) return 0;
  }
  return -1;
}

}  // namespace

int ZORSysStrCopy(char* target, std::size_t size, const char* source) {
  return CopyBounded(target, size, source);
}

int ZORSysStrCat(char* target, std::size_t size, const char* source) {
  return AppendBounded(target, size, source);
}

int ZORSysWideCopy(wchar_t* target, std::size_t size, const wchar_t* source) {
  return CopyBounded(target, size, source);
}

int ZORSysWideCat(wchar_t* target, std::size_t size, const wchar_t* source) {
  return AppendBounded(target, size, source);
}

int ZORSysUTF8ToWide(wchar_t* target, std::size_t size, const char* source) {
  if (!target || !source || size <= std::strlen(source)) return -1;
  target[utf::ToUTF32(VEKUnicodeString::FromUTF8(source).AsUTF16(), target)] = 0;
  return 0;
}

int ZORSysWideToUTF8(char* target, std::size_t size, const wchar_t* source) {
  if (!source || size <= utf::kMaxUTF8Size * std::wcslen(source)) return -1;
  return CopyBounded(target, size, VEKUnicodeString{source}.ToUTF8().c_str());
}

int ZORSysStringToUTF8(char* target, std::size_t size, const VEKUnicodeString* source) {
  if (!source || source->IsEmpty()) return -1;
  const std::string text = source->ToUTF8();
  return text.size() < size ? CopyBounded(target, size, text.c_str()) : -1;
}

int ZORSysSetStringFromUTF8(VEKUnicodeString* target, const char* source) {
  if (!target || !source || !utf::IsValidUTF8(source)) return -1;
  *target = VEKUnicodeString::FromUTF8(source);
  return 0;
}

char* ZORSysStringToNewUTF8(const VEKUnicodeString* source) {
  return source ? strdup(source->ToUTF8().c_str()) : nullptr;
}

char* ZORSysCharToNewUTF8(const char* multibyte) {
  return multibyte ? strdup(VEKUnicodeString{multibyte}.ToUTF8().c_str()) : nullptr;
}

wchar_t* ZORSysStringToNewWide(const VEKUnicodeString* source) {
  if (!source || source->IsEmpty()) return nullptr;
  auto* wide = static_cast<wchar_t*>(std::calloc(source->ConvertToWChar(nullptr), sizeof(wchar_t)));
  if (wide) source->ConvertToWChar(wide);
  return wide;
}

char* ZORSysFormat(const char* format, ...) {
  if (!format) return nullptr;
  std::va_list arguments;
  va_start(arguments, format);
  char* text = nullptr;
  const int length = vasprintf(&text, format, arguments);
  va_end(arguments);
  return length < 0 ? nullptr : text;
}

char* ZORSysStrSep(char** position, const char* delimiters) {
  return position && delimiters ? strsep(position, delimiters) : nullptr;
}

char* ZORSysStrTok(char* text, const char* delimiters, char** position) {
  if (!position || !delimiters) return nullptr;
  if (text) *position = text;
  if (*position) *position += std::strspn(*position, delimiters);
  char* const token = strsep(position, delimiters);
  return token && *token ? token : nullptr;
}

char* ZORSysStrLower(char* text) {
  for (char* c = text; c && *c; ++c)
    *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return text;
}

int ZORSysIsInList(const char* text, ...) {
  std::va_list candidates;
  va_start(candidates, text);
  const int result = FindInList(text, candidates, std::strcmp);
  va_end(candidates);
  return result;
}

int ZORSysIsInListNoCase(const char* text, ...) {
  std::va_list candidates;
  va_start(candidates, text);
  const int result = FindInList(text, candidates, strcasecmp);
  va_end(candidates);
  return result;
}

std::size_t ZORSysUC2Length(const VEKUC2Bytes* text) { return Units(text).size(); }

VEKUC2Bytes* ZORSysUC2Copy(VEKUC2Bytes* target, const VEKUC2Bytes* source) {
  CopyBounded(target, kNulTerminated, Units(source).data());
  return target;
}

int ZORSysUC2Compare(const VEKUC2Bytes* left, const VEKUC2Bytes* right) {
  return ZORSysUC2CompareFirst(left, right, kNulTerminated);
}

int ZORSysUC2CompareFirst(const VEKUC2Bytes* left, const VEKUC2Bytes* right, std::size_t units) {
  if (!left) left = u"";
  if (!right) right = u"";
  for (std::size_t i = 0; i < units; ++i) {
    if (left[i] != right[i] || left[i] == 0) return left[i] - right[i];
  }
  return 0;
}

const VEKUC2Bytes* ZORSysUC2FindLast(const VEKUC2Bytes* text, VEKUC2Bytes unit) {
  const std::size_t at = Units(text).rfind(unit);
  return at == std::u16string_view::npos ? nullptr : text + at;
}

const VEKUC2Bytes* ZORSysUC2Find(const VEKUC2Bytes* text, const VEKUC2Bytes* wanted) {
  const std::size_t at = Units(text).find(Units(wanted));
  return at == std::u16string_view::npos ? nullptr : text + at;
}

VEKUC2Bytes* ZORSysUC2NewCopy(const VEKUC2Bytes* text) { return NewCopy(Units(text)); }

VEKUC2Bytes* ZORSysUC2NewJoined(const VEKUC2Bytes* left, const VEKUC2Bytes* right) {
  return NewCopy<VEKUC2Bytes>(std::u16string{Units(left)}.append(Units(right)));
}

VEKUC2Bytes* ZORSysUC2NewJoined(const VEKUC2Bytes* left, const char* multibyte) {
  return ZORSysUC2NewJoined(left, VEKUnicodeString{multibyte}.ConvertToUCChar());
}

VEKUC2Bytes* ZORSysUC2NewFromChar(const char* multibyte) {
  return NewCopy(VEKUnicodeString{multibyte}.AsUTF16());
}

char* ZORSysUC2ToNewChar(const VEKUC2Bytes* text) {
  return NewCopy<char>(sysnet::ToNative(VEKUnicodeString::FromUTF16(Units(text))));
}
