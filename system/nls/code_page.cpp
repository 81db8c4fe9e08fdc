#include "system/nls/code_page.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "system/nls/c_locale.h"
#include "system/nls/code_set_converter.h"
#include "system/nls/language_file.h"
#include "system/nls/nls.h"
#include "system/nls/nls_core.h"

namespace {

constexpr std::string_view kUTF8Name = "UTF-8";
constexpr std::string_view kNoCodeSet = "N/A";

constinit std::atomic<const ZORSysCodePage*> process_code_page = nullptr;

std::unique_ptr<const ZORSysCodePage> CodePageOf(const ZORSysNLSEntry& entry) {
  return std::make_unique<ZORSysCodePage>(entry.codePage[0] ? entry.codePage : nullptr,
                                          static_cast<unsigned>(entry.maxBytesPerChar),
                                          entry.locale);
}

// Other threads, and destructors at exit, may still convert with a page that was replaced.
void KeepForGood(const ZORSysCodePage* page) {
  static constinit std::mutex mutex;
  static auto* const replaced = new std::vector<const ZORSysCodePage*>;
  const std::lock_guard lock{mutex};
  replaced->push_back(page);
}

// Serves the thread that is initialising the language support, whose lock it requires. No other
// thread may see this page, because the language file may yet name another code set.
const ZORSysCodePage& ProvisionalCodePage(const ZORSysNLSEntry& entry) {
  static constinit const ZORSysCodePage* page = nullptr;
  if (!page || std::strcmp(page->GetCodeSetName(), entry.codePage) != 0) {
    page = CodePageOf(entry).release();
    KeepForGood(page);
  }
  return *page;
}

std::string TranslatedLocale(const char* name) {
  char translated[kLocaleNameSize];
  return ZORSysNLSTranslateLocaleName(name, translated, sizeof translated);
}

std::string LocaleOfCodeSet(const char* code_set) {
  int count = 1;
  LanguageEntries found;
  ZORSysNLSQueryEntries(LanguageEntry{.code_page = code_set}, count, &found);
  return found.empty() ? "C" : TranslatedLocale(found.front().locale.c_str());
}

// Enough of a terminated text to read its first character, which may be the terminator.
std::size_t Lookahead(const char* text) {
  return std::max<std::size_t>(strnlen(text, MB_LEN_MAX), 1);
}

}  // namespace

ZORSysCodePage::ZORSysCodePage(const char* code_set, unsigned max_bytes_per_char,
                               const char* locale_name)
    : converter_{CodeSetConverter::ForIdentity()}, max_bytes_per_char_{max_bytes_per_char} {
  if (!code_set) return;
  std::string locale = locale_name ? TranslatedLocale(locale_name) : LocaleOfCodeSet(code_set);
  std::unique_ptr<CodeSetConverter> converter;
  if (code_set == kUTF8Name) {
    converter = CodeSetConverter::ForUTF8();
    max_bytes_per_char_ = utf::kMaxUTF8Size;
    is_utf8_ = true;
  } else if (code_set != kNoCodeSet) {
    converter = CodeSetConverter::ForIconv(code_set, locale.c_str());
  }
  if (!converter) {
    std::fprintf(stderr,
                 "ERROR: SUPPLANG_J3 does not contain a valid code set for code page: %s.\n",
                 code_set);
    return;
  }
  code_set_ = code_set;
  locale_name_ = std::move(locale);
  converter_ = std::move(converter);
  is_converting_ = true;
}

ZORSysCodePage::~ZORSysCodePage() = default;

// Initialising the language support converts text and so comes back here, which rules out any
// once-only guard.
const ZORSysCodePage& ZORSysCodePage::GetEnvConverter() {
  const ZORSysCodePage* published = process_code_page.load(std::memory_order_acquire);
  if (published) return *published;
  const auto hold = ZORSysNLS::Instance().Lock();
  if ((published = process_code_page)) return *published;
  ZORSysNLSAddCallback(_OnNLSChange);
  ZORSysNLSEntry entry;
  ZORSysNLSGetEntry(&entry);
  if (ZORSysNLS::Instance().initializing()) return ProvisionalCodePage(entry);
  auto page = CodePageOf(entry);
  return process_code_page.compare_exchange_strong(published, page.get()) ? *page.release()
                                                                          : *published;
}

void ZORSysCodePage::_OnNLSChange(const ZORSysNLSEntry* entry) {
  if (const ZORSysCodePage* replaced = process_code_page.exchange(CodePageOf(*entry).release()))
    KeepForGood(replaced);
}

std::size_t ZORSysCodePage::ToUTF16(std::string_view text, VEKUC2Bytes* out) const {
  const std::size_t written = converter_->Decode(text, {out, text.size()});
  if (!text.empty())
    std::fprintf(stderr, "iconv E2BIG error: buffer overflow. InBytesLeft: %zu\n", text.size());
  return written;
}

std::size_t ZORSysCodePage::ToMultiByte(std::u16string_view text, std::span<char> out) const {
  return converter_->Encode(text, out);
}

std::string ZORSysCodePage::ToMultiByte(std::u16string_view text) const {
  std::string bytes(text.size() * kMaxBytesPerUnit, '\0');
  const std::size_t needed = ToMultiByte(text, bytes);
  if (needed > bytes.size()) {
    bytes.resize(needed);
    ToMultiByte(text, bytes);
  }
  bytes.resize(needed);
  return bytes;
}

std::optional<utf::Character> ZORSysCodePage::ReadCharacter(std::string_view text) const {
  if (text.empty()) return std::nullopt;
  return converter_->Read(text);
}

std::size_t ZORSysCodePage::CharacterSize(std::string_view text) const {
  if (utf::IsAscii(text.front())) return 1;
  const std::optional<utf::Character> character = ReadCharacter(text);
  return character ? character->size : 1;
}

int ZORSysCodePage::ConvertMBCSToUTF16(const char* text, int size, VEKUC2Bytes* out,
                                       int* count) const {
  const auto bytes = size < 0 ? std::string_view{text} : std::string_view{text, text + size};
  const int written = static_cast<int>(ToUTF16(bytes, out));
  out[written] = u'\0';
  if (count) *count = written;
  return written;
}

void ZORSysCodePage::ConvertUTF16ToMBCS(const VEKUC2Bytes* text, int count, char* out,
                                        int* size) const {
  const auto units =
      count < 0 ? std::u16string_view{text} : std::u16string_view{text, text + count};
  const std::size_t capacity = units.size() * kMaxBytesPerUnit;
  const int written = static_cast<int>(std::min(ToMultiByte(units, {out, capacity}), capacity));
  out[written] = '\0';
  if (size) *size = written;
}

int ZORSysCodePage::ConvertMBCSToUTF16Chunk(const char*& text, std::size_t& remaining,
                                            VEKUC2Bytes* out, std::size_t capacity) const {
  std::string_view rest{text, remaining};
  const std::size_t written = converter_->Decode(rest, {out, std::min(capacity, remaining)});
  out[written] = u'\0';
  text = rest.empty() ? nullptr : rest.data();
  remaining = rest.size();
  return static_cast<int>(written);
}

int ZORSysCodePage::GetNextMultiByteCharAsCodePoint(unsigned* out, const char*& text,
                                                    std::size_t& remaining) const {
  if (remaining == 0) return 0;
  std::string_view rest{text, remaining};
  const auto code = converter_->Take(rest);
  text = rest.data();
  remaining = rest.size();
  if (!code) return 0;
  *out = *code;
  return is_utf8_ ? 1 : static_cast<int>(utf::UTF16Size(*code));
}

int ZORSysCodePage::GetNextMultiByteCharAsUTF16(VEKUC2Bytes* out, const char*& text,
                                                std::size_t& remaining) const {
  unsigned code = 0;
  if (!GetNextMultiByteCharAsCodePoint(&code, text, remaining)) return 0;
  return static_cast<int>(utf::WriteUTF16(code, out));
}

int ZORSysCodePage::GetNextMultiByteCharAsUTF8(char* out, const char*& text,
                                               std::size_t& remaining) const {
  const char* const start = text;
  unsigned code = 0;
  const bool converted = GetNextMultiByteCharAsCodePoint(&code, text, remaining);
  if (is_utf8_) return static_cast<int>(std::copy(start, text, out) - out);
  return converted ? static_cast<int>(utf::WriteUTF8(code, out)) : 0;
}

int ZORSysCodePage::GetNextMultiByteCharAsUTF16(VEKUC2Bytes* out, const char*& text) const {
  std::size_t remaining = Lookahead(text);
  return GetNextMultiByteCharAsUTF16(out, text, remaining);
}

int ZORSysCodePage::GetNextMultiByteCharAsCodePoint(unsigned* out, const char*& text) const {
  std::size_t remaining = Lookahead(text);
  return GetNextMultiByteCharAsCodePoint(out, text, remaining);
}

int ZORSysCodePage::GetNextMultiByteCharAsUTF8(char* out, const char*& text) const {
  std::size_t remaining = Lookahead(text);
  return GetNextMultiByteCharAsUTF8(out, text, remaining);
}

int ZORSysCodePage::CanConvertMBCSToUTF16(const char* text, std::size_t size) const {
  if (!text) return 0;
  const std::string_view bytes{text, size};
  std::u16string units(size, u'\0');
  units.resize(ToUTF16(bytes, units.data()));
  return ToMultiByte(units) == bytes ? 0 : -1;
}

int ZORSysCodePage::CanConvertUTF16ToMBCS(const VEKUC2Bytes* text, int count) const {
  if (!text || count <= 0) return 0;
  const std::u16string_view units{text, text + count};
  const std::string bytes = ToMultiByte(units);
  std::u16string back(bytes.size(), u'\0');
  back.resize(ToUTF16(bytes, back.data()));
  return back == units ? 0 : -1;
}

std::size_t ZORSysMultiByteLength(const char* locale_name, const char* text, std::size_t size,
                                  std::mbstate_t* state) {
  if (!locale_name) return 1;
  const ZORSysCLocale::ThreadLC switched{LC_CTYPE, locale_name};
  return ZORSysCLocale::CharacterSize({text, size}, state);
}

unsigned ZORSysDecodeNextUTF8(const char*& cursor, const char* end) {
  if (cursor >= end) return 0;
  std::string_view rest{cursor, end};
  const char32_t code = utf::TakeUTF8(rest).value_or(U'\0');
  cursor = rest.data();
  return code;
}
