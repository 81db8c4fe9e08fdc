// VEKUnicodeString: assignment, and the ways in and out of each encoding.
#include "system/strings/unicode_string.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "system/nls/code_page.h"
#include "system/strings/storage/recycle_pool.h"

namespace {

template <typename Unit>
std::basic_string_view<Unit> ViewOf(const Unit* text, std::size_t count) {
  if (!text) return {};
  if (count == kNulTerminated) return text;
  return {text, count};
}

// The most units, and at least `count`, that fit with a terminator in the block `count` would get.
template <typename Unit>
std::size_t SizeHint(std::size_t count) {
  const std::size_t room = recycle_pool::GrantedSize(count * sizeof(Unit)) / sizeof(Unit);
  return room > count ? room - 1 : count;
}

int BuildResult(const VEKUnicodeString& built) { return built.IsEmpty() ? -1 : 1; }

}  // namespace

VEKUnicodeString VEKUnicodeString::Adopt(VEKInterUnicodeString* buffer) {
  VEKUnicodeString string;
  string.buffer_ = buffer;
  return string;
}

VEKUnicodeString& VEKUnicodeString::operator=(const VEKUnicodeString& other) noexcept {
  return *this = VEKUnicodeString{other};
}

VEKUnicodeString& VEKUnicodeString::operator=(VEKUnicodeString&& other) noexcept {
  VEKUnicodeString taken{std::move(other)};
  std::swap(buffer_, taken.buffer_);
  return *this;
}

VEKUnicodeString VEKUnicodeString::FromMultiByte(std::string_view text) {
  VEKInterUnicodeString* buffer = VEKInterUnicodeString::CreateChar(text.size());
  text.copy(buffer->Text<char>(), buffer->length());
  return Adopt(buffer);
}

VEKUnicodeString VEKUnicodeString::FromUTF16(std::u16string_view text) {
  VEKInterUnicodeString* buffer = VEKInterUnicodeString::CreateUnicode(text.size());
  text.copy(buffer->Text<VEKUC2Bytes>(), buffer->length());
  return Adopt(buffer);
}

VEKUnicodeString VEKUnicodeString::FromUTF8(std::string_view text) {
  if (text.empty() || ZORSysCodePage::GetEnvConverter().IsUTF8()) return FromMultiByte(text);
  VEKInterUnicodeString* buffer = VEKInterUnicodeString::CreateUnicode(text.size());
  if (buffer->length() > 0) buffer->SetLength(utf::ToUTF16(text, buffer->Text<VEKUC2Bytes>()));
  return Adopt(buffer);
}

std::string VEKUnicodeString::ToUTF8() const {
  if (IsEmpty() || GetUTF8Ptr()) return std::string{AsMultiByte()};
  const std::size_t size = utf::UTF8Length(AsUTF16());
  std::string text;
  text.reserve(size);
  recycle_pool::PreferHugePages(text.data(), size);
  text.resize(size);
  utf::ToUTF8(AsUTF16(), text.data());
  return text;
}

VEKUnicodeString::VEKUnicodeString(const char* text)
    : VEKUnicodeString{FromMultiByte(ViewOf(text, kNulTerminated))} {}

VEKUnicodeString::VEKUnicodeString(const char* text, std::size_t max_size)
    : VEKUnicodeString{FromMultiByte(ViewOf(text, text ? strnlen(text, max_size) : 0))} {}

bool VEKUnicodeString::CompactToChar() {
  const bool is_wide_ascii = HoldsUTF16() && utf::IsAscii(AsUTF16());
  if (is_wide_ascii) *this = FromMultiByte(std::string(AsUTF16().begin(), AsUTF16().end()));
  return is_wide_ascii;
}

int VEKUnicodeString::BuildFromUTF8(const char* text, std::size_t size) {
  *this = FromUTF8(ViewOf(text, size));
  return 0;
}

void VEKUnicodeString::ConvertToUTF8(char* out, std::size_t* size) const {
  std::size_t count;
  if (GetUTF8Ptr()) {
    count = out ? AsMultiByte().copy(out, AsMultiByte().size()) : AsMultiByte().size();
  } else {
    count = out ? utf::ToUTF8(AsUTF16(), out) : utf::UTF8Length(AsUTF16());
  }
  if (size) *size = out ? count : SizeHint<char>(count);
}

const char* VEKUnicodeString::GetUTF8Ptr() const {
  const bool has_bytes = !HoldsUTF16() || buffer_->HasSecondView();
  return has_bytes && ZORSysCodePage::GetEnvConverter().IsUTF8() ? ConvertToChar() : nullptr;
}

VEKUnicodeString::VEKUnicodeString(const VEKUC2Bytes* units, std::size_t count, int* status) {
  BuildFromUCChar(units, count);
  if (status) *status = 0;
}

VEKUnicodeString::VEKUnicodeString(const wchar_t* text, int* status) {
  BuildFromWChar(text);
  if (status) *status = 0;
}

int VEKUnicodeString::BuildFromUCChar(const VEKUC2Bytes* units, std::size_t count) {
  return BuildResult(*this = FromUTF16(ViewOf(units, count)));
}

int VEKUnicodeString::BuildFromWChar(const wchar_t* text, std::size_t count) {
  const std::wstring_view wide = ViewOf(text, count);
  *this = Adopt(VEKInterUnicodeString::CreateUnicode(utf::UTF16Length(wide)));
  if (!IsEmpty()) utf::ToUTF16(wide, buffer_->Text<VEKUC2Bytes>());
  return BuildResult(*this);
}

std::size_t VEKUnicodeString::ConvertToUCChar(VEKUC2Bytes* out, std::size_t* count) const {
  const std::u16string_view units = AsUTF16();
  const std::size_t size = units.size() * sizeof(VEKUC2Bytes);
  if (out) units.copy(out, units.size());
  if (count) *count = out ? units.size() : SizeHint<VEKUC2Bytes>(units.size());
  return out ? size : recycle_pool::GrantedSize(size);
}

std::size_t VEKUnicodeString::ConvertToWChar(wchar_t* out) const {
  if (!out) {
    const std::size_t size = (utf::UTF32Length(AsUTF16()) + 1) * sizeof(wchar_t);
    return recycle_pool::GrantedSize(size) / sizeof(wchar_t);
  }
  const std::size_t length = utf::ToUTF32(AsUTF16(), out);
  out[length] = L'\0';
  return length;
}

int VEKUnicodeString::BuildFromWCharBlock(const unsigned int* block) {
  const std::size_t count = block ? block[-1] / sizeof *block : 0;
  *this = FromUTF16(std::u16string(block, block + count));
  return block && buffer_->length() == count ? 0 : -1;
}

void VEKUnicodeString::ConvertToWCharBlock(int** block) const {
  const std::u16string_view units = AsUTF16();
  auto* prefix = static_cast<int*>(std::calloc(1 + units.size() + 1, sizeof(int)));
  *block = prefix ? prefix + 1 : nullptr;
  if (!prefix) return;
  *prefix = static_cast<int>(units.size() * sizeof(int));
  std::ranges::copy(units, *block);
}
