// The unicode string of the system services.
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "system/strings/encoding/utf.h"
#include "system/strings/storage/string_buffer.h"
#include "system/strings/unicode_char.h"

class ZORVectorOfUnicodeString;

enum VEKStripMode { kStripLeading = 1, kStripTrailing = 2, kStripBoth = 3, kStripAll = 4 };

// A copy-on-write string: one pointer, cheap to copy, and safe to move as raw bytes. Copies may be
// used by different threads; one object may not be changed by two at once. When memory is short a
// string becomes empty.
//
// `const char*` always means multibyte text in the process code page. Such bytes are kept as they
// are until an operation needs UTF-16. Under LANG=C the code page is ASCII and every other
// character converts to '?', so text that is known to be UTF-8 goes through FromUTF8 and ToUTF8.
//
// Positions and lengths count UTF-16 units. Pointers and views handed out are terminated and stay
// valid until the string changes or goes.
class VEKUnicodeString {
 public:
  enum VEKSearchMode { kSearchForward = 1, kSearchBackward = 2 };
  enum Likeness { kDifferent = 0, kEqualIgnoringCase = 1, kIdentical = 2 };
  enum OrderFlags { kNativeOrder = 0, kUnitOrder = 1 };
  static constexpr int kNoPosition = -1;

  constexpr VEKUnicodeString() = default;
  VEKUnicodeString(const VEKUnicodeString& other) noexcept
      : buffer_{other.buffer_->AddReference()} {}
  VEKUnicodeString(VEKUnicodeString&& other) noexcept
      : buffer_{std::exchange(other.buffer_, VEKInterUnicodeString::Empty())} {}
  VEKUnicodeString& operator=(const VEKUnicodeString& other) noexcept;
  VEKUnicodeString& operator=(VEKUnicodeString&& other) noexcept;
  ~VEKUnicodeString() { buffer_->Release(); }

  void Assign(const VEKUnicodeString& other) { *this = other; }
  bool IsValid() const { return buffer_ != nullptr; }
  bool IsEmpty() const { return buffer_->length() == 0; }
  int GetLengthInChar() const { return static_cast<int>(AsUTF16().size()); }
  int GetLengthInByte() const { return static_cast<int>(AsMultiByte().size()); }

  // To and from the standard strings. Embedded NULs are kept.

  static VEKUnicodeString FromUTF8(std::string_view text);
  static VEKUnicodeString FromUTF16(std::u16string_view text);
  static VEKUnicodeString FromMultiByte(std::string_view text);
  std::string ToUTF8() const;
  std::u16string_view AsUTF16() const { return buffer_->GetUnicodeView(); }
  std::string_view AsMultiByte() const { return buffer_->GetMultiByteView(); }

  // Multibyte text. Null counts as empty, and the text ends at its first NUL.

  VEKUnicodeString(const char* text);
  VEKUnicodeString(const char* text, std::size_t max_size);
  const char* ConvertToChar() const { return AsMultiByte().data(); }
  const char* CastToCharPtr() const { return ConvertToChar(); }
  operator const char*() const { return ConvertToChar(); }

  // Halves the memory of an ASCII text held as UTF-16; returns whether it did.
  bool CompactToChar();

  // UTF-8. Malformed input never fails; see utf::TakeUTF8.

  // Returns 0.
  int BuildFromUTF8(const char* text, std::size_t size);
  // Writes no terminator. With a null `out`, stores a size that is enough for the text alone.
  void ConvertToUTF8(char* out, std::size_t* size) const;
  // Null unless the UTF-8 form is at hand without a conversion.
  const char* GetUTF8Ptr() const;

  // UTF-16 and UTF-32. The builders return 1, or -1 when the result is empty. `status` receives 0.

  explicit VEKUnicodeString(const VEKUC2Bytes* units, std::size_t count = kNulTerminated,
                            int* status = nullptr);
  explicit VEKUnicodeString(const wchar_t* text, int* status = nullptr);
  template <std::same_as<wchar_t> Wide>  // A template, so that `= {}` is not ambiguous.
  VEKUnicodeString& operator=(const Wide* text) {
    return *this = VEKUnicodeString{text};
  }
  int BuildFromUCChar(const VEKUC2Bytes* units, std::size_t count = kNulTerminated);
  int BuildFromWChar(const wchar_t* text, std::size_t count = kNulTerminated);
  const VEKUC2Bytes* ConvertToUCChar() const { return AsUTF16().data(); }
  // Writes no terminator, stores the units written and returns their size in bytes. With a null
  // `out`, stores a count and returns a size that are enough for the text alone.
  std::size_t ConvertToUCChar(VEKUC2Bytes* out, std::size_t* count) const;
  // Terminates and returns the length; with a null `out`, a count that includes the terminator.
  std::size_t ConvertToWChar(wchar_t* out) const;

  // A block holds each UTF-16 unit widened to 32 bits, then a zero; the element before the first
  // is the size of the units in bytes. Returns 0, or -1 for null.
  int BuildFromWCharBlock(const unsigned int* block);
  // The caller releases the block with free(*block - 1). Stores null when memory is short.
  void ConvertToWCharBlock(int** block) const;

  // The string notation of STEP files: "Latin-1 text", \X2\ with four hexadecimal digits a unit, or
  // \X4\ with eight; there is no closing directive. Returns 0 or -1.
  int BuildFromSTEP(const char* text);
  // `out` has room for 4 * GetLengthInChar() + 5 bytes.
  void ConvertToSTEP(char* out) const;

  // Numbers and streams.

  // Returns what printf does; the text stays as it was unless that is positive. For a long, the
  // formats "%d" and "%u" are widened.
  int BuildFromNum(int value, const char* format = "%d");
  int BuildFromNum(unsigned int value, const char* format = "%u");
  int BuildFromNum(long value, const char* format = "%ld");
  int BuildFromNum(unsigned long value, const char* format = "%lu");
  int BuildFromNum(long long value, const char* format = "%lld");
  int BuildFromNum(unsigned long long value, const char* format = "%llu");
  int BuildFromNum(double value, const char* format = "%g");
  int BuildFromNum(long double value, const char* format = "%Lg");

  // Returns what scanf does.
  int ConvertToNum(int* value, const char* format = "%d") const { return Scan(format, value); }
  int ConvertToNum(long* value, const char* format = "%ld") const;
  int ConvertToNum(unsigned long* value, const char* format = "%lu") const;
  template <typename Number>
  requires std::is_arithmetic_v<Number>
  int ConvertToNum(Number* value, const char* format) const { return Scan(format, value); }

  // Reads a line of multibyte text and consumes its line feed.
  std::istream& ReadFromStream(std::istream& stream, int skip_white_space = 0);

  // Editing. An operation whose range is not wholly inside the text changes nothing.

  VEKUnicodeString(const VEKUnicodeChar& character, std::size_t times);
  VEKUnicodeString(const VEKUnicodeString& text, std::size_t times);

  VEKUnicodeString& Append(const VEKUnicodeString& text);
  VEKUnicodeString& Append(const VEKUnicodeChar& character);
  // Keeps the form of this string: multibyte text, and the empty string, append multibyte forms.
  VEKUnicodeString& Append(const VEKUnicodeString& first, const VEKUnicodeString& second,
                           const VEKUnicodeString& third);
  VEKUnicodeString& Append(const VEKUnicodeString& first, const VEKUnicodeString& second) {
    return Append(first, second, {});
  }
  VEKUnicodeString& operator+=(const VEKUnicodeString& text) { return Append(text); }
  VEKUnicodeString operator+(const VEKUnicodeString& text) const;
  VEKUnicodeString operator+(const char* text) const { return *this + VEKUnicodeString{text}; }
  friend VEKUnicodeString operator+(const char* left, const VEKUnicodeString& right) {
    return VEKUnicodeString{left} + right;
  }

  // The character that starts at `index`; code 0 beyond the end.
  VEKUnicodeChar operator[](std::size_t index) const;
  // Empty, not shortened, when the range passes the end.
  VEKUnicodeString SubString(int start, int length) const;

  void ReplaceSubString(int start, int length, const VEKUnicodeString& replacement);
  // Replaces the first occurrence and returns its position, or kNoPosition.
  int ReplaceSubString(const VEKUnicodeString& what, const VEKUnicodeString& replacement);
  void ReplaceAll(const VEKUnicodeString& what, const VEKUnicodeString& replacement);
  void Insert(int position, const VEKUnicodeString& text) { ReplaceSubString(position, 0, text); }
  void Remove(int start, int length) { ReplaceSubString(start, length, {}); }
  // A fill character of two units may leave the text one unit short.
  void Resize(int length, const VEKUnicodeChar& fill = ' ', int truncate = 1);

  VEKUnicodeString& ToUpper();
  VEKUnicodeString& ToLower();
  VEKUnicodeString Strip(VEKStripMode mode, const VEKUnicodeChar& character = ' ') const;

  // Removes pairs of apostrophes; two in a row stand for one. An odd number leaves all in place.
  VEKUnicodeString Unquote() const;

  // Replaces the contents of `pieces`. There is always one piece more than separators found.
  void Split(const VEKUnicodeString& separator, ZORVectorOfUnicodeString& pieces) const;

  // Searching. An empty text is never found.

  // Backwards, `start` counts from the end: 0 finds the last occurrence.
  int SearchSubString(const VEKUnicodeString& what, int start = 0,
                      VEKSearchMode mode = kSearchForward) const;
  // Passes over whatever stands between apostrophes.
  int SearchOutsideQuotes(const VEKUnicodeString& what, VEKSearchMode mode = kSearchForward) const;
  bool IsSubStringAt(int position, const VEKUnicodeString& what) const;
  // `wildcard` stands for any run of characters, except between quotes, which work as in Unquote.
  bool MatchPattern(const VEKUnicodeString& pattern, const VEKUnicodeChar& wildcard,
                    const VEKUnicodeChar& quote) const;

  // Comparing.

  bool operator==(const VEKUnicodeString& other) const;
  bool operator==(const char* text) const;
  std::weak_ordering operator<=>(const VEKUnicodeString& other) const {
    return CompareOrder(other) <=> 0;
  }
  Likeness Compare(const VEKUnicodeString& other) const;
  // Negative, 0 or positive. Two multibyte texts compare by bytes unless kUnitOrder is given.
  int CompareOrder(const VEKUnicodeString& other, int flags = kNativeOrder) const;
  // As strcmp or strcasecmp, and as strcoll, on the multibyte forms.
  int CompareMultiByte(const VEKUnicodeString& other, int ignore_case = 0) const;
  int Collate(const VEKUnicodeString& other) const;
  // Not negative; equal texts have equal keys.
  std::int32_t ComputeHashKey() const { return buffer_->GetHashKey(); }

 protected:
  bool HoldsUTF16() const { return buffer_->IsUnicode(); }

 private:
  friend class VEKString;

  static VEKUnicodeString Adopt(VEKInterUnicodeString* buffer);

  // `text` must not point into this string's buffer unless another string shares it.
  void AppendMultiByte(std::string_view text);
  void AppendUTF16(std::u16string_view text);
  void MapCase(char32_t (*map)(char32_t));
  int Scan(const char* format, void* value) const;

  VEKInterUnicodeString* buffer_ = VEKInterUnicodeString::Empty();
};
