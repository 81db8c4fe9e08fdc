// The 8-bit string for identifiers such as message keys.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "system/result.h"
#include "system/strings/ascii_char.h"
#include "system/strings/unicode_string.h"

// Sets whether VEKString checks its text, then switches the calling thread's recycle pool on and
// returns the result of that. The check starts on unless VEKDevelopmentStage is "FALSE".
HRESULT ZORSysStringModuleStart(int ascii_check);
// Switches the calling thread's recycle pool off.
HRESULT ZORSysStringModuleStop();

// A copy-on-write string of printable US-ASCII, tabs and line ends; a UTF-8 process also admits
// every byte from 0x7F up. Any other C string is refused: it counts as empty, and a warning goes to
// the standard output unless VEKStringWarningSuppress is set. Positions count bytes.
class VEKString {
 public:
  // Not the values of VEKUnicodeString::Likeness.
  enum Likeness { kDifferent = 0, kIdentical = 1, kEqualIgnoringCase = 2 };
  static constexpr int kNoPosition = -1;

  VEKString() = default;
  VEKString(const char* text) { Append(text); }
  explicit VEKString(const VEKUnicodeString& text);

  const char* CastToCharPtr() const { return text_.ConvertToChar(); }
  std::string_view AsBytes() const { return text_.AsMultiByte(); }
  int GetLength() const { return text_.GetLengthInByte(); }
  bool IsEmpty() const { return text_.IsEmpty(); }

  // GetLength() bytes that no other string shares, until this one is next copied.
  char* GetWritableText();

  // The NUL character outside the text.
  VEKChar operator[](int position) const;

  // Reads a line and consumes its line feed; an empty line fails the stream and stays unread.
  std::istream& ReadFromStream(std::istream& stream, int skip_white_space = 0);

  Likeness Compare(const VEKString& other) const;
  // As strcmp; null counts as empty.
  int CompareTo(const char* text) const;
  bool operator==(const char* text) const { return CompareTo(text) == 0; }
  bool operator==(const VEKString& other) const { return *this == other.CastToCharPtr(); }
  std::strong_ordering operator<=>(const char* text) const { return CompareTo(text) <=> 0; }
  std::strong_ordering operator<=>(const VEKString& other) const {
    return *this <=> other.CastToCharPtr();
  }
  std::uint32_t ComputeHashKey() const;

  // An empty text is found at `start`.
  int SearchSubString(const VEKString& what, int start = 0) const;

  VEKString& Append(const char* text);
  VEKString& operator+=(const char* text) { return Append(text); }
  VEKString& operator+=(const VEKString& text);
  // Appends any byte, unchecked.
  VEKString& operator+=(const VEKChar& character);
  VEKString& operator+=(char character) { return *this += VEKChar{character}; }
  VEKString& operator+=(int number);
  VEKString& operator+=(long number);
  VEKString& operator+=(long long number);
  VEKString& operator+=(unsigned int number);
  VEKString& operator+=(unsigned long number);
  VEKString& operator+=(unsigned long long number);
  VEKString operator*(std::size_t times) const;

  // The whole text when the range is empty or passes the end.
  VEKString SubString(std::size_t position, std::size_t length) const;

  // An empty string, and one that the range is not wholly inside, stay as they are.
  void ReplaceSubString(int position, int count, const VEKString& replacement);
  // Cuts the replacement to `size` bytes, or fills it with blanks, first.
  void ReplaceSubString(int position, int count, const VEKString& replacement, int size);
  // Replaces the first occurrence and returns its position, or kNoPosition.
  int ReplaceSubString(const VEKString& what, const VEKString& replacement);
  void Insert(int position, const VEKString& text) { ReplaceSubString(position, 0, text); }
  void Remove(int position, int count) { ReplaceSubString(position, count, {}); }
  void Resize(int length, const VEKChar& fill = ' ', int truncate = 1);

  VEKString Strip(VEKStripMode mode, const VEKChar& character = ' ') const;
  VEKString Strip(char leading) const { return Strip(kStripLeading, leading); }
  void ToUpper() { text_.ToUpper(); }
  void ToLower() { text_.ToLower(); }

 private:
  static VEKString Unchecked(std::string_view bytes);

  VEKUnicodeString text_;  // Always held as multibyte text.
};

inline VEKString operator+(VEKString left, const VEKString& right) { return left += right; }
std::ostream& operator<<(std::ostream& stream, const VEKString& text);
