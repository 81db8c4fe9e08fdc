#include "system/strings/encoding/conversions.h"

#include <string_view>

#include "system/nls/code_page.h"
#include "system/strings/unicode_string.h"

namespace {

// Has `convert` write at most `max_length` units into the buffer, and terminates them.
template <typename Unit, typename Convert>
const Unit* Fill(ConversionBuffer<Unit>& buffer, std::size_t max_length, std::size_t* length,
                 Convert convert) {
  Unit* const text = buffer.Reserve(max_length + 1);
  const std::size_t written = text ? convert(text) : 0;
  if (text) text[written] = Unit{};
  if (length) *length = written;
  return text;
}

const char* FillWithUTF8(ConversionBuffer<char>& buffer, std::u16string_view units,
                         std::size_t* length) {
  return Fill(buffer, utf::UTF8Length(units), length,
              [&](char* out) { return utf::ToUTF8(units, out); });
}

}  // namespace

int VEKCodePage::ConvertUCS2ToUTF8(const VEKUC2Bytes* units, int count, char* out,
                                   std::size_t* size) {
  const std::size_t written = count > 0 ? utf::ToUTF8({units, units + count}, out) : 0;
  if (size) *size = written;
  return 0;
}

int VEKCodePage::ConvertUTF8ToUCS2(const char* bytes, std::size_t size, VEKUC2Bytes* out,
                                   int* count) {
  const std::size_t written = utf::ToUTF16({bytes, size}, out);
  if (count) *count = static_cast<int>(written);
  return 0;
}

int VEKCodePage::ConvertToUCS2(const char* bytes, int size, VEKUC2Bytes* out, int* count) {
  return ZORSysCodePage::GetEnvConverter().ConvertMBCSToUTF16(bytes, size, out, count);
}

int VEKCodePage::ConvertFromUCS2(const VEKUC2Bytes* units, unsigned count, char* out, int* size) {
  int written = 0;
  ZORSysCodePage::GetEnvConverter().ConvertUTF16ToMBCS(units, static_cast<int>(count), out,
                                                       &written);
  if (size) *size = written;
  return written;
}

void ZORSysStringToUTF8Buffer(const char** text, std::size_t* length,
                              const VEKUnicodeString& string, ConversionBuffer<char>& buffer) {
  *text = string.GetUTF8Ptr();
  if (!*text) {
    *text = FillWithUTF8(buffer, string.AsUTF16(), length);
  } else if (length) {
    *length = string.AsMultiByte().size();
  }
}

void ZORSysStringGetUCS2(const VEKUC2Bytes** text, std::size_t* length,
                         const VEKUnicodeString& string) {
  *text = string.ConvertToUCChar();
  if (length) *length = string.AsUTF16().size();
}

const wchar_t* ZORSysStringToWCharBuffer(const VEKUnicodeString& string,
                                         ConversionBuffer<wchar_t>& buffer, std::size_t* length) {
  const std::u16string_view units = string.AsUTF16();
  return ZORSysUCS2ToWCharBuffer(units.data(), units.size(), buffer, length);
}

const VEKUC2Bytes* ZORSysMultiByteToUCS2Buffer(const char* bytes, std::size_t size,
                                               ConversionBuffer<VEKUC2Bytes>& buffer,
                                               std::size_t* length) {
  return Fill(buffer, size, length, [&](VEKUC2Bytes* out) {
    return ZORSysCodePage::GetEnvConverter().ToUTF16({bytes, size}, out);
  });
}

const char* ZORSysMultiByteToUTF8Buffer(const char* bytes, std::size_t size,
                                        ConversionBuffer<char>& buffer, std::size_t* length) {
  if (ZORSysCodePage::GetEnvConverter().IsUTF8()) {
    if (length) *length = size;
    return bytes;
  }
  ConversionBuffer<VEKUC2Bytes> scratch;
  const VEKUC2Bytes* units = ZORSysMultiByteToUCS2Buffer(bytes, size, scratch, &size);
  return units ? FillWithUTF8(buffer, {units, size}, length) : nullptr;
}

const wchar_t* ZORSysMultiByteToWCharBuffer(const char* bytes, std::size_t size,
                                            ConversionBuffer<wchar_t>& buffer,
                                            std::size_t* length) {
  ConversionBuffer<VEKUC2Bytes> scratch;
  const VEKUC2Bytes* units = ZORSysMultiByteToUCS2Buffer(bytes, size, scratch, &size);
  return units ? ZORSysUCS2ToWCharBuffer(units, size, buffer, length) : nullptr;
}

const wchar_t* ZORSysUCS2ToWCharBuffer(const VEKUC2Bytes* units, std::size_t count,
                                       ConversionBuffer<wchar_t>& buffer, std::size_t* length) {
  return Fill(buffer, count, length, [&](wchar_t* out) {
    return utf::ToUTF32({units, count}, out);
  });
}
