// The three converters that can stand behind a ZORSysCodePage.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "system/strings/encoding/utf.h"

class CodeSetConverter {
 public:
  static std::unique_ptr<CodeSetConverter> ForUTF8();
  static std::unique_ptr<CodeSetConverter> ForIdentity();
  // Null when the code set cannot be registered. The locale tells how many bytes to skip for a
  // character that iconv rejects.
  static std::unique_ptr<CodeSetConverter> ForIconv(const char* code_set, const char* locale_name);

  virtual ~CodeSetConverter() = default;

  // Takes from `text` as many characters as fit `out`, and returns the units written.
  virtual std::size_t Decode(std::string_view& text, std::span<VEKUC2Bytes> out) const = 0;

  // `out` has at least ZORSysCodePage::kMaxBytesPerUnit for each unit. Returns the bytes that the
  // whole text needs; when they are more than `out` holds, it holds only the first of them.
  virtual std::size_t Encode(std::u16string_view text, std::span<char> out) const = 0;

  // The first character of a text that is not empty; nothing when it is invalid.
  virtual std::optional<utf::Character> Read(std::string_view text) const = 0;

  // Takes the first character off a text that is not empty; nothing for a byte that is dropped.
  virtual std::optional<char32_t> Take(std::string_view& text) const;
};
