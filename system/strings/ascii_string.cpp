#include "system/strings/ascii_string.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>

#include "system/nls/code_page.h"
#include "system/strings/storage/recycle_pool.h"
#include "system/strings/text_algorithms.h"

namespace {

bool IsDevelopmentStage() {
  const char* stage = std::getenv("VEKDevelopmentStage");
  return !stage || std::string_view{stage} != "FALSE";
}

std::atomic<bool> checks_ascii = IsDevelopmentStage();

bool IsUTF8Process() { return ZORSysCodePage::GetEnvConverter().IsUTF8(); }

void PrintBox(std::size_t width, std::initializer_list<std::string> lines) {
  const std::string border(width, '*');
  std::string last_line = "* STACK TRACE:";
  last_line.resize(width - 1, ' ');
  std::string box = border + '\n';
  for (const std::string& line : lines) box += line + '\n';
  box += last_line + "*\n" + border + '\n';
  std::fputs(box.c_str(), stdout);
  std::fflush(stdout);
}

void WarnOfRefusal(std::string_view text, unsigned char refused) {
  constexpr std::size_t kWidth = 85;
  static const bool suppressed = std::getenv("VEKStringWarningSuppress") != nullptr;
  if (suppressed) return;
  PrintBox(kWidth, {"* [VEKString][Warning] The code '" + std::to_string(refused) +
                        "' does not map to a printable US ASCII character. *",
                    "* String: \"" + std::string{text} + "\"."});
}

void WarnOfNarrowing() {
  constexpr std::size_t kWidth = 63;
  PrintBox(kWidth, {"* [VEKString] Risk of data corruption detected:               *",
                    "* Non-ASCII Unicode data is being converted to MBCS (char *). *"});
}

bool IsAllowed(unsigned char byte) {
  if (byte > '~') return IsUTF8Process();
  return byte >= ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// The text, or nothing of it when it is refused.
std::string_view Admit(std::string_view text) {
  if (!checks_ascii) return text;
  const auto refused = std::ranges::find_if_not(text, IsAllowed);
  if (refused == text.end()) return text;
  WarnOfRefusal(text, *refused);
  return {};
}

}  // namespace

HRESULT ZORSysStringModuleStart(int ascii_check) {
  checks_ascii = ascii_check != 0;
  return ZORSysStringRecyclePoolSetMode(1);
}

HRESULT ZORSysStringModuleStop() {
  ZORSysStringRecyclePoolSetMode(0);
  return kOk;
}

VEKString::VEKString(const VEKUnicodeString& text) : text_{text} {
  if (!text_.HoldsUTF16() || text_.CompactToChar()) return;
  if (checks_ascii && !IsUTF8Process()) WarnOfNarrowing();
  text_ = VEKUnicodeString::FromMultiByte(Admit(text.AsMultiByte()));
}

VEKString VEKString::Unchecked(std::string_view bytes) {
  return VEKString{VEKUnicodeString::FromMultiByte(bytes)};
}

char* VEKString::GetWritableText() {
  VEKInterUnicodeString*& buffer = text_.buffer_;
  buffer = buffer->Unshare();
  buffer->SetLength(buffer->length());
  return buffer->Text<char>();
}

VEKChar VEKString::operator[](int position) const {
  return position >= 0 && position < GetLength() ? AsBytes()[position] : '\0';
}

std::istream& VEKString::ReadFromStream(std::istream& stream, int skip_white_space) {
  text_ = {};
  text_algorithms::ReadLine(stream, skip_white_space != 0, text_algorithms::EmptyLine::kFailsStream,
                            [this](const char* chunk) { Append(chunk); });
  return stream;
}

VEKString::Likeness VEKString::Compare(const VEKString& other) const {
  if (AsBytes() == other.AsBytes()) return kIdentical;
  const auto lower = [](unsigned char byte) { return std::tolower(byte); };
  return std::ranges::equal(AsBytes(), other.AsBytes(), {}, lower, lower) ? kEqualIgnoringCase
                                                                          : kDifferent;
}

int VEKString::CompareTo(const char* text) const {
  return std::strcmp(CastToCharPtr(), text ? text : "");
}

std::uint32_t VEKString::ComputeHashKey() const {
  std::uint32_t key = 0;
  std::size_t index = 0;
  for (const unsigned char byte : AsBytes())
    key ^= std::uint32_t{byte} << (index++ % sizeof key * CHAR_BIT);
  return key;
}

int VEKString::SearchSubString(const VEKString& what, int start) const {
  if (start < 0) return kNoPosition;
  return text_algorithms::ToPosition(text_algorithms::Find(AsBytes(), what.AsBytes(), start));
}

VEKString& VEKString::Append(const char* text) {
  if (text) text_ += VEKUnicodeString::FromMultiByte(Admit(text));
  return *this;
}

VEKString& VEKString::operator+=(const VEKString& text) {
  text_ += text.text_;
  return *this;
}

VEKString& VEKString::operator+=(const VEKChar& character) {
  const char byte = static_cast<char>(character);
  text_.AppendMultiByte({&byte, 1});
  return *this;
}

VEKString& VEKString::operator+=(int number) { return Append(std::to_string(number).c_str()); }

VEKString& VEKString::operator+=(long number) { return Append(std::to_string(number).c_str()); }

VEKString& VEKString::operator+=(long long number) {
  return Append(std::to_string(number).c_str());
}

VEKString& VEKString::operator+=(unsigned int number) {
  return Append(std::to_string(number).c_str());
}

VEKString& VEKString::operator+=(unsigned long number) {
  return Append(std::to_string(number).c_str());
}

VEKString& VEKString::operator+=(unsigned long long number) {
  return Append(std::to_string(number).c_str());
}

VEKString VEKString::operator*(std::size_t times) const {
  return times == 1 ? *this : VEKString{VEKUnicodeString{text_, times}};
}

VEKString VEKString::SubString(std::size_t position, std::size_t length) const {
  const std::string_view bytes = AsBytes();
  if (length == 0 || position > bytes.size() || length > bytes.size() - position) return *this;
  return Unchecked(bytes.substr(position, length));
}

void VEKString::ReplaceSubString(int position, int count, const VEKString& replacement) {
  if (IsEmpty() || !text_algorithms::IsRangeInside(position, count, AsBytes().size())) return;
  *this = Unchecked(std::string{AsBytes()}.replace(position, count, replacement.AsBytes()));
}

void VEKString::ReplaceSubString(int position, int count, const VEKString& replacement, int size) {
  VEKString resized = replacement;
  resized.Resize(size);
  ReplaceSubString(position, count, resized);
}

int VEKString::ReplaceSubString(const VEKString& what, const VEKString& replacement) {
  const int position = SearchSubString(what);
  if (position != kNoPosition) ReplaceSubString(position, what.GetLength(), replacement);
  return position;
}

void VEKString::Resize(int length, const VEKChar& fill, int truncate) {
  if (length > GetLength()) {
    text_.AppendMultiByte(std::string(length - GetLength(), static_cast<char>(fill)));
  } else if (truncate) {
    *this = Unchecked(AsBytes().substr(0, std::max(length, 0)));
  }
}

VEKString VEKString::Strip(VEKStripMode mode, const VEKChar& character) const {
  const char byte = static_cast<char>(character);
  return Unchecked(text_algorithms::Strip<char>(AsBytes(), mode, {&byte, 1},
                                                text_algorithms::MultiByteCharacters{}));
}

std::ostream& operator<<(std::ostream& stream, const VEKString& text) {
  return stream << text.AsBytes();
}

std::ostream& operator<<(std::ostream& stream, const VEKChar& character) {
  return stream << static_cast<char>(character);
}
