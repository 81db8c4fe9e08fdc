// Conversions between plain buffers of multibyte, UTF-8, UTF-16 and UTF-32 text.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "system/strings/encoding/utf.h"

class VEKUnicodeString;

// Conversions into memory of the caller, who sizes it: one unit for each byte, four bytes for each
// unit, and a terminator for the multibyte directions. The count pointers may be null.
class VEKCodePage {
 public:
  // Both return 0.
  static int ConvertUCS2ToUTF8(const VEKUC2Bytes* units, int count, char* out, std::size_t* size);
  static int ConvertUTF8ToUCS2(const char* bytes, std::size_t size, VEKUC2Bytes* out, int* count);

  // Through the process code page; both return the number of units written.
  static int ConvertToUCS2(const char* bytes, int size, VEKUC2Bytes* out, int* count);
  static int ConvertFromUCS2(const VEKUC2Bytes* units, unsigned count, char* out, int* size);
};

// Holds the result of a conversion; a short one needs no allocation.
template <typename Unit>
class ConversionBuffer {
 public:
  // Room for `count` units, or null when memory is short. Earlier contents are lost.
  Unit* Reserve(std::size_t count) {
    if (count <= kInlineUnits) return inline_;
    heap_.reset(new (std::nothrow) Unit[count]);
    return heap_.get();
  }

 private:
  static constexpr std::size_t kInlineUnits = 32 / sizeof(Unit);

  Unit inline_[kInlineUnits];
  std::unique_ptr<Unit[]> heap_;
};

// Each function gives a text that lives as long as both its input and `buffer`, or null when memory
// is short, and stores its length. The text is terminated unless it is the input itself, which is
// what multibyte text to UTF-8 gives in a UTF-8 process.
void ZORSysStringToUTF8Buffer(const char** text, std::size_t* length,
                              const VEKUnicodeString& string, ConversionBuffer<char>& buffer);
void ZORSysStringGetUCS2(const VEKUC2Bytes** text, std::size_t* length,
                         const VEKUnicodeString& string);
const wchar_t* ZORSysStringToWCharBuffer(const VEKUnicodeString& string,
                                         ConversionBuffer<wchar_t>& buffer, std::size_t* length);
const VEKUC2Bytes* ZORSysMultiByteToUCS2Buffer(const char* bytes, std::size_t size,
                                               ConversionBuffer<VEKUC2Bytes>& buffer,
                                               std::size_t* length);
const char* ZORSysMultiByteToUTF8Buffer(const char* bytes, std::size_t size,
                                        ConversionBuffer<char>& buffer, std::size_t* length);
const wchar_t* ZORSysMultiByteToWCharBuffer(const char* bytes, std::size_t size,
                                            ConversionBuffer<wchar_t>& buffer, std::size_t* length);
const wchar_t* ZORSysUCS2ToWCharBuffer(const VEKUC2Bytes* units, std::size_t count,
                                       ConversionBuffer<wchar_t>& buffer, std::size_t* length);
