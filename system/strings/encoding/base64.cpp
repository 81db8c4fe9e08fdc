#include "system/strings/encoding/base64.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadding = '=';
constexpr int kMaxPadding = 2;
constexpr int kDigitBits = 6;
constexpr std::size_t kGroupDigits = 4;

constexpr std::int8_t kNoDigit = -1;
constexpr auto kDigitValues = [] {
  std::array<std::int8_t, UCHAR_MAX + 1> values{};
  values.fill(kNoDigit);
  std::int8_t value = 0;
  for (const unsigned char digit : kAlphabet) values[digit] = value++;
  return values;
}();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * CHAR_BIT / kDigitBits + kGroupDigits);
  unsigned bits = 0;
  int pending = 0;
  for (const unsigned char byte : bytes) {
    bits = bits << CHAR_BIT | byte;
    for (pending += CHAR_BIT; pending >= kDigitBits; pending -= kDigitBits)
      text += kAlphabet[(bits >> (pending - kDigitBits)) % kAlphabet.size()];
  }
  if (pending > 0) text += kAlphabet[(bits << (kDigitBits - pending)) % kAlphabet.size()];
  while (text.size() % kGroupDigits != 0) text += kPadding;
  return text;
}

HRESULT ZORSysBase64Encode(const void* bytes, std::size_t count, char** text) {
  *text = nullptr;
  if (!bytes) return kFail;
  const std::string encoded = EncodeBase64({static_cast<const char*>(bytes), count});
  *text = new char[encoded.size() + 1];
  std::copy_n(encoded.c_str(), encoded.size() + 1, *text);
  return kOk;
}

HRESULT ZORSysBase64Decode(const char* text, unsigned char** bytes, std::size_t* count) {
  *bytes = nullptr;
  *count = 0;
  if (!text) return kFail;
  std::string_view digits{text};
  if (digits.empty()) return kOk;
  if (digits.size() % kGroupDigits != 0) return kFail;
  for (int i = 0; i < kMaxPadding && digits.ends_with(kPadding); ++i) digits.remove_suffix(1);

  auto decoded = std::make_unique<unsigned char[]>(digits.size() * kDigitBits / CHAR_BIT);
  std::size_t size = 0;
  unsigned bits = 0;
  int pending = 0;
  for (const unsigned char digit : digits) {
    if (kDigitValues[digit] == kNoDigit) return kFail;
    bits = bits << kDigitBits | static_cast<unsigned>(kDigitValues[digit]);
    for (pending += kDigitBits; pending >= CHAR_BIT; pending -= CHAR_BIT)
      decoded[size++] = static_cast<unsigned char>(bits >> (pending - CHAR_BIT));
  }
  *bytes = decoded.release();
  *count = size;
  return kOk;
}

HRESULT ZORSysBase64Decode(const char* text, unsigned char** bytes, int* count) {
  std::size_t size = 0;
  const bool fits = !text || std::string_view{text}.size() <= INT_MAX;
  const HRESULT result = ZORSysBase64Decode(fits ? text : nullptr, bytes, &size);
  *count = static_cast<int>(size);
  return result;
}
