// One Unicode character.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "system/strings/encoding/utf.h"

// Classification, collation and the case of characters beyond ASCII follow the C library's locale.
class VEKUnicodeChar {
 public:
  VEKUnicodeChar() = default;
  explicit VEKUnicodeChar(unsigned int code) : code_{code} {}
  explicit VEKUnicodeChar(const VEKUC2Bytes* unit) : code_{*unit} {}

  // From the process code page; what cannot be decoded gives '?'.
  VEKUnicodeChar(char byte);
  explicit VEKUnicodeChar(const char* multibyte);

  // Decodes the first character. Returns 0, or 1 when that fails and the character became '?'.
  int BuildFromMultiByte(const char* multibyte, std::size_t size = kNulTerminated);

  unsigned int GetCode() const { return code_; }
  std::u16string ToUTF16() const;

  // In the process code page, terminated; valid until the character changes or goes.
  const char* GetMultiByte() const;
  explicit operator char() const { return *GetMultiByte(); }

  bool operator==(const VEKUnicodeChar& other) const { return code_ == other.code_; }
  bool operator<(const VEKUnicodeChar& other) const { return Collate(other) < 0; }
  bool operator<=(const VEKUnicodeChar& other) const { return Collate(other) <= 0; }

  bool IsAlpha() const;
  bool IsAlnum() const;
  bool IsCntrl() const;
  bool IsDigit() const;
  bool IsGraph() const;
  bool IsLower() const;
  bool IsUpper() const;
  bool IsPrint() const;
  bool IsPunct() const;
  bool IsSpace() const;
  bool IsXDigit() const;

  void ToUpper() { SetCode(UpperCaseOf(code_)); }
  void ToLower() { SetCode(LowerCaseOf(code_)); }

  // ASCII letters map to ASCII letters in every locale.
  static char32_t UpperCaseOf(char32_t code);
  static char32_t LowerCaseOf(char32_t code);

 private:
  int Collate(const VEKUnicodeChar& other) const;
  void SetCode(char32_t code);

  char32_t code_ = 0;
  // Empty until asked for. Room for a character with the shifts around it, and a terminator.
  mutable std::array<char, 16> multibyte_{};
};
