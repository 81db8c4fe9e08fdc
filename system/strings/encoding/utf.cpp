#include "system/strings/encoding/utf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace utf {
namespace {

constexpr char32_t kFirstThreeByte = 0x800;
constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr int kSurrogateBits = 10;
constexpr char32_t kSurrogateMask = (1 << kSurrogateBits) - 1;

constexpr int kContinuationBits = 6;
constexpr char32_t kContinuationMask = (1 << kContinuationBits) - 1;
constexpr char32_t kContinuationTag = 0b1000'0000;
constexpr char32_t kTwoByteTag = 0b1100'0000;
constexpr char32_t kThreeByteTag = 0b1110'0000;
constexpr char32_t kFourByteTag = 0b1111'0000;

// Runs of ASCII are converted this many units at a time.
constexpr std::size_t kBlockSize = 8;
// Lengths are counted in blocks of a fixed size and without branches, so that it vectorises.
constexpr std::size_t kCountedBlockSize = 64;

constexpr std::size_t UTF8Size(char32_t code) {
  return 1 + (code >= kFirstNonAscii) + (code >= kFirstThreeByte) + (code >= kFirstSupplementary);
}

// What a unit adds to the UTF-8 length. A low surrogate always counts three bytes, which leaves one
// of a pair's four to the high one.
constexpr int UTF8Share(VEKUC2Bytes unit, VEKUC2Bytes next) {
  const bool starts_pair = IsHighSurrogate(unit) && IsLowSurrogate(next);
  return 1 + (unit >= kFirstNonAscii) + (unit >= kFirstThreeByte) - 2 * starts_pair;
}

constexpr char32_t ValueOf(char byte) { return static_cast<unsigned char>(byte); }

template <std::size_t kSize>
std::optional<Character> ReadSequence(std::string_view text, char32_t lead_tag) {
  if (text.size() < kSize) return std::nullopt;
  char32_t code = ValueOf(text[0]) - lead_tag;
  for (std::size_t i = 1; i < kSize; ++i) {
    const char32_t bits = ValueOf(text[i]) ^ kContinuationTag;
    if (bits > kContinuationMask) return std::nullopt;
    code = code << kContinuationBits | bits;
  }
  if (UTF8Size(code) != kSize || code > kLastCodePoint) return std::nullopt;
  return Character{code, kSize};
}

// Accepts surrogates, which is how an unpaired one is encoded.
inline std::optional<Character> ReadUTF8(std::string_view text) {
  const char32_t lead = ValueOf(text.front());
  if (IsAscii(lead)) return Character{lead, 1};
  if (lead >= kFourByteTag) return ReadSequence<4>(text, kFourByteTag);
  if (lead >= kThreeByteTag) return ReadSequence<3>(text, kThreeByteTag);
  if (lead >= kTwoByteTag) return ReadSequence<2>(text, kTwoByteTag);
  return std::nullopt;
}

template <std::size_t kSize>
std::size_t WriteSequence(char32_t code, char32_t lead_tag, char* out) {
  for (std::size_t i = kSize - 1; i > 0; --i, code >>= kContinuationBits)
    out[i] = static_cast<char>(kContinuationTag | (code & kContinuationMask));
  out[0] = static_cast<char>(lead_tag | code);
  return kSize;
}

// Moves the leading ASCII units of `text` to `out`.
template <typename From, typename To>
void CopyAsciiRun(std::basic_string_view<From>& text, To*& out) {
  while (text.size() >= kBlockSize) {
    From block[kBlockSize];  // A copy cannot overlap `out`, which lets the compiler vectorise.
    std::memcpy(block, text.data(), sizeof block);
    From all = 0;
    for (const From unit : block) all |= unit;
    if (!IsAscii(all)) break;
    for (const From unit : block) *out++ = static_cast<To>(unit);
    text.remove_prefix(kBlockSize);
  }
  for (; !text.empty() && IsAscii(text.front()); text.remove_prefix(1))
    *out++ = static_cast<To>(text.front());
}

template <typename Visit>
void ForEachCodePoint(std::u16string_view text, Visit visit) {
  while (!text.empty()) {
    const Character character = ReadUTF16(text);
    visit(character.code);
    text.remove_prefix(character.size);
  }
}

}  // namespace

bool IsAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char byte) { return IsAscii(byte); });
}

bool IsAscii(std::u16string_view text) {
  return std::ranges::all_of(text, [](VEKUC2Bytes unit) { return IsAscii(unit); });
}

bool IsValidUTF8(std::string_view text) {
  while (const auto character = ReadStrictUTF8(text)) text.remove_prefix(character->size);
  return text.empty();
}

Character ReadUTF16(std::u16string_view text) {
  const char32_t first = text.front();
  if (!IsHighSurrogate(first) || text.size() < 2 || !IsLowSurrogate(text[1])) return {first, 1};
  const char32_t offset = (first & kSurrogateMask) << kSurrogateBits | (text[1] & kSurrogateMask);
  return {kFirstSupplementary + offset, 2};
}

std::optional<Character> ReadStrictUTF8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto character = ReadUTF8(text);
  if (character && (IsHighSurrogate(character->code) || IsLowSurrogate(character->code)))
    return std::nullopt;
  return character;
}

std::optional<char32_t> TakeUTF8(std::string_view& text) {
  if (const auto character = ReadUTF8(text)) {
    text.remove_prefix(character->size);
    return character->code;
  }
  const char32_t stray = ValueOf(text.front());
  const bool near_end = text.size() < kMaxUTF8Size;
  text.remove_prefix(1);
  if (near_end) return std::nullopt;
  return stray;
}

std::size_t WriteUTF8(char32_t code, char* out) {
  if (IsAscii(code)) return WriteSequence<1>(code, 0, out);
  if (code < kFirstThreeByte) return WriteSequence<2>(code, kTwoByteTag, out);
  if (code < kFirstSupplementary) return WriteSequence<3>(code, kThreeByteTag, out);
  return WriteSequence<4>(code, kFourByteTag, out);
}

std::size_t WriteUTF16(char32_t code, VEKUC2Bytes* out) {
  if (code < kFirstSupplementary) {
    out[0] = static_cast<VEKUC2Bytes>(code);
    return 1;
  }
  const char32_t offset = code - kFirstSupplementary;
  out[0] = static_cast<VEKUC2Bytes>(kFirstHighSurrogate + (offset >> kSurrogateBits));
  out[1] = static_cast<VEKUC2Bytes>(kFirstLowSurrogate + (offset & kSurrogateMask));
  return 2;
}

[[gnu::flatten]] std::size_t UTF8Length(std::u16string_view text) {
  std::size_t length = 0;
  for (; text.size() > kCountedBlockSize; text.remove_prefix(kCountedBlockSize)) {
    std::uint16_t block_length = 0;
    for (std::size_t i = 0; i < kCountedBlockSize; ++i)
      block_length += UTF8Share(text[i], text[i + 1]);
    length += block_length;
  }
  ForEachCodePoint(text, [&](char32_t code) { length += UTF8Size(code); });
  return length;
}

std::size_t UTF16Length(std::wstring_view text) {
  std::size_t length = 0;
  for (const wchar_t code : text) length += UTF16Size(static_cast<char32_t>(code));
  return length;
}

std::size_t UTF32Length(std::u16string_view text) {
  std::size_t length = 0;
  ForEachCodePoint(text, [&](char32_t) { ++length; });
  return length;
}

[[gnu::flatten]] std::size_t ToUTF8(std::u16string_view text, char* out) {
  char* end = out;
  while (!text.empty()) {
    if (IsAscii(text.front())) {
      CopyAsciiRun(text, end);
    } else {
      const Character character = ReadUTF16(text);
      end += WriteUTF8(character.code, end);
      text.remove_prefix(character.size);
    }
  }
  return static_cast<std::size_t>(end - out);
}

[[gnu::flatten]] std::size_t ToUTF16(std::string_view text, VEKUC2Bytes* out) {
  VEKUC2Bytes* end = out;
  while (!text.empty()) {
    if (IsAscii(text.front())) {
      CopyAsciiRun(text, end);
    } else if (const auto code = TakeUTF8(text)) {
      end += WriteUTF16(*code, end);
    }
  }
  return static_cast<std::size_t>(end - out);
}

std::size_t ToUTF16(std::wstring_view text, VEKUC2Bytes* out) {
  std::size_t length = 0;
  for (const wchar_t code : text) length += WriteUTF16(static_cast<char32_t>(code), out + length);
  return length;
}

std::size_t ToUTF32(std::u16string_view text, wchar_t* out) {
  std::size_t length = 0;
  ForEachCodePoint(text, [&](char32_t code) { out[length++] = static_cast<wchar_t>(code); });
  return length;
}

}  // namespace utf
