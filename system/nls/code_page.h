// Conversion between the multibyte text of one code set and UTF-16.
#pragma once

#include <cstddef>
#include <cwchar>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system/strings/encoding/utf.h"

class CodeSetConverter;
struct ZORSysNLSEntry;

// Immutable, and usable from any thread. Conversions never fail: UTF-8 is read as utf::TakeUTF8
// does, other code sets give '?' for what they cannot convert, and a code set that iconv does not
// know converts as identity, one byte to one unit. Count pointers may be null.
class ZORSysCodePage {
 public:
  // No conversion writes more than one unit for a byte, nor, but in a code set with shifts or
  // escapes (ISO-2022-JP, UTF-7), more bytes for one UTF-16 unit.
  static constexpr std::size_t kMaxBytesPerUnit = 4;

  // Without a locale name, the language file supplies the locale of the code set.
  explicit ZORSysCodePage(const char* code_set, unsigned max_bytes_per_char = 16,
                          const char* locale_name = nullptr);
  ~ZORSysCodePage();

  // The process code page. It follows the national language support, but a reference that was
  // handed out stays valid for good.
  static const ZORSysCodePage& GetEnvConverter();

  bool IsUTF8() const { return is_utf8_; }
  bool IsConverting() const { return is_converting_; }
  // Whether a run of bytes equal to a text's is always an occurrence of that text, as in UTF-8 and
  // in a code set of one byte a character; not where a run may straddle two characters (EUC-JP) or
  // end in a trail byte that looks like ASCII (Shift-JIS).
  bool IsSearchableByBytes() const {
    return is_utf8_ || !is_converting_ || max_bytes_per_char_ <= 1;
  }
  unsigned GetMaxBytesPerChar() const { return max_bytes_per_char_; }
  const char* GetCodeSetName() const { return code_set_.c_str(); }
  const char* GetLocaleName() const { return locale_name_.c_str(); }

  // Convert a whole text, write no terminator and return the units written. `out` has a unit for
  // each byte.
  std::size_t ToUTF16(std::string_view text, VEKUC2Bytes* out) const;
  // `out` has at least kMaxBytesPerUnit bytes for each unit. Returns the bytes that the whole text
  // needs; when they are more than `out` holds, it holds only the first of them, and the caller
  // converts again into as many.
  std::size_t ToMultiByte(std::u16string_view text, std::span<char> out) const;
  std::string ToMultiByte(std::u16string_view text) const;

  // The first character of `text`, or nothing when it is not valid in the code set.
  std::optional<utf::Character> ReadCharacter(std::string_view text) const;
  // The bytes of the first character of a text that is not empty: 1 for a byte that starts none.
  std::size_t CharacterSize(std::string_view text) const;

  // As ToUTF16 and ToMultiByte, but `out` is terminated. A size of -1 means NUL-terminated. The
  // multibyte form is cut behind kMaxBytesPerUnit bytes for each unit.
  int ConvertMBCSToUTF16(const char* text, int size, VEKUC2Bytes* out, int* count) const;
  void ConvertUTF16ToMBCS(const VEKUC2Bytes* text, int count, char* out, int* size) const;

  // Writes at most `capacity` units and a terminator, and advances `text`, which becomes null when
  // nothing remains. Returns the units written.
  int ConvertMBCSToUTF16Chunk(const char*& text, std::size_t& remaining, VEKUC2Bytes* out,
                              std::size_t capacity) const;

  // Take one character off `text`. They return the units written (for a code point, a positive
  // number), or 0 when there was nothing to convert. Without `remaining` the text is terminated.
  int GetNextMultiByteCharAsUTF16(VEKUC2Bytes* out, const char*& text,
                                  std::size_t& remaining) const;
  int GetNextMultiByteCharAsCodePoint(unsigned* out, const char*& text,
                                      std::size_t& remaining) const;
  int GetNextMultiByteCharAsUTF8(char* out, const char*& text, std::size_t& remaining) const;
  int GetNextMultiByteCharAsUTF16(VEKUC2Bytes* out, const char*& text) const;
  int GetNextMultiByteCharAsCodePoint(unsigned* out, const char*& text) const;
  int GetNextMultiByteCharAsUTF8(char* out, const char*& text) const;

  // 0 when the text, which may be null, survives the conversion and the way back; -1 otherwise.
  int CanConvertMBCSToUTF16(const char* text, std::size_t size) const;
  int CanConvertUTF16ToMBCS(const VEKUC2Bytes* text, int count) const;

 private:
  static void _OnNLSChange(const ZORSysNLSEntry* entry);

  std::string code_set_ = "Identity";
  std::string locale_name_ = "C";
  std::unique_ptr<const CodeSetConverter> converter_;
  unsigned max_bytes_per_char_;
  bool is_utf8_ = false;
  bool is_converting_ = false;
};

// The size of the first character of `text` in the named locale: 0 for NUL, 1 when it is invalid or
// there is no name. `state` may be null. It builds a locale on each call: keep it out of loops.
std::size_t ZORSysMultiByteLength(const char* locale_name, const char* text, std::size_t size,
                                  std::mbstate_t* state);

// Takes one character as utf::TakeUTF8 does; 0 at the end and for a byte that is dropped.
unsigned ZORSysDecodeNextUTF8(const char*& cursor, const char* end);
