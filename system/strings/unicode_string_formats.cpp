// VEKUnicodeString: numbers, lines of a stream, and the STEP notation.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>

#include "system/strings/text_algorithms.h"
#include "system/strings/unicode_string.h"

namespace {

constexpr std::string_view kStepTwoByteDirective = "\\X2\\";
constexpr std::string_view kStepFourByteDirective = "\\X4\\";
constexpr std::size_t kStepTwoByteDigits = 4;
constexpr std::size_t kStepFourByteDigits = 8;

template <typename Number>
int Print(VEKUnicodeString& target, const char* format, Number value) {
  const int size = std::snprintf(nullptr, 0, format, value);
  if (size > 0) {
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, value);
    target = text.c_str();
  }
  return size;
}

const char* ForLong(const char* format) {
  return std::string_view{format} == "%d" ? "%ld" : format;
}

const char* ForUnsignedLong(const char* format) {
  return std::string_view{format} == "%u" ? "%lu" : format;
}

void WarnOfStepDataLoss(const char* text, unsigned value) {
  std::fprintf(stderr,
               "Message from  VEKUnicodeString::BuildFromSTEP\n"
               "Conversion from a 4 bytes Unicode character to a 2 bytes unicode character\n"
               "with data loss\n"
               "Express String : %s\n"
               "Unicode value  : %x",
               text, value);
}

// One unit for each complete group of `digits`; nothing when a group is no hexadecimal number.
std::optional<std::u16string> ReadStepGroups(const char* text, std::string_view groups,
                                             std::size_t digits) {
  std::u16string units;
  for (; groups.size() >= digits; groups.remove_prefix(digits)) {
    unsigned value = 0;
    if (std::sscanf(std::string{groups.substr(0, digits)}.c_str(), "%x", &value) != 1)
      return std::nullopt;
    if (digits == kStepFourByteDigits && value >= utf::kFirstSupplementary)
      WarnOfStepDataLoss(text, value);
    units += static_cast<VEKUC2Bytes>(value);
  }
  return units;
}

}  // namespace

int VEKUnicodeString::BuildFromNum(int value, const char* format) {
  return Print(*this, format, value);
}

int VEKUnicodeString::BuildFromNum(unsigned int value, const char* format) {
  return Print(*this, format, value);
}

int VEKUnicodeString::BuildFromNum(long value, const char* format) {
  return Print(*this, ForLong(format), value);
}

int VEKUnicodeString::BuildFromNum(unsigned long value, const char* format) {
  return Print(*this, ForUnsignedLong(format), value);
}

int VEKUnicodeString::BuildFromNum(long long value, const char* format) {
  return Print(*this, format, value);
}

int VEKUnicodeString::BuildFromNum(unsigned long long value, const char* format) {
  return Print(*this, format, value);
}

int VEKUnicodeString::BuildFromNum(double value, const char* format) {
  return Print(*this, format, value);
}

int VEKUnicodeString::BuildFromNum(long double value, const char* format) {
  return Print(*this, format, value);
}

int VEKUnicodeString::ConvertToNum(long* value, const char* format) const {
  return Scan(ForLong(format), value);
}

int VEKUnicodeString::ConvertToNum(unsigned long* value, const char* format) const {
  return Scan(ForUnsignedLong(format), value);
}

int VEKUnicodeString::Scan(const char* format, void* value) const {
  return std::sscanf(ConvertToChar(), format, value);
}

std::istream& VEKUnicodeString::ReadFromStream(std::istream& stream, int skip_white_space) {
  *this = {};
  text_algorithms::ReadLine(stream, skip_white_space != 0, text_algorithms::EmptyLine::kIsRead,
                            [this](const char* chunk) { AppendMultiByte(chunk); });
  return stream;
}

int VEKUnicodeString::BuildFromSTEP(const char* text) {
  if (!text) {
    *this = {};
    return -1;
  }
  const std::string_view notation{text};
  if (notation.size() >= 2 && notation.starts_with('"') && notation.ends_with('"')) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    *this = FromUTF16(std::u16string(bytes + 1, bytes + notation.size() - 1));
    return 0;
  }
  const bool four_bytes = notation.starts_with(kStepFourByteDirective);
  if (!four_bytes && !notation.starts_with(kStepTwoByteDirective)) return -1;
  const auto units = ReadStepGroups(text, notation.substr(kStepTwoByteDirective.size()),
                                    four_bytes ? kStepFourByteDigits : kStepTwoByteDigits);
  if (units && units->empty()) return -1;
  *this = FromUTF16(units.value_or(u""));
  return units ? 0 : -1;
}

void VEKUnicodeString::ConvertToSTEP(char* out) const {
  const std::u16string_view units = AsUTF16();
  if (std::ranges::all_of(units, [](VEKUC2Bytes unit) { return unit <= UCHAR_MAX; })) {
    *out++ = '"';
    for (const VEKUC2Bytes unit : units) *out++ = static_cast<char>(unit);
    std::ranges::copy("\"", out);
    return;
  }
  out = std::ranges::copy(kStepTwoByteDirective, out).out;
  for (const unsigned unit : units) out += std::snprintf(out, kStepTwoByteDigits + 1, "%04X", unit);
}
