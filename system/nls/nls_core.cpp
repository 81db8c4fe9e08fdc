#include "system/nls/nls_core.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>

#include "system/nls/c_locale.h"
#include "system/nls/locale_conventions.h"
#include "system/nls/nls_trace.h"
#include "system/strings/encoding/utf.h"

namespace {

constexpr std::size_t kMaxCallbacks = 4;

// `field` is all zeros.
template <typename Char, std::size_t kSize>
void CopyIfFits(const std::basic_string<Char>& text, Char (&field)[kSize]) {
  if (text.size() < kSize) text.copy(field, text.size());
}

std::locale StandardLocale(const std::string& name, wchar_t decimal_point) {
  try {
    return std::locale{name};
  } catch (const std::runtime_error&) {
    const int narrow = std::wctob(decimal_point);
    return LocaleWithDecimalPoint(decimal_point, narrow == EOF ? '?' : static_cast<char>(narrow));
  }
}

}  // namespace

ZORSysNLS& ZORSysNLS::Instance() {
  // Never destroyed: text is converted until the very end of the process.
  static auto* const instance = new ZORSysNLS;
  return *instance;
}

bool ZORSysNLS::IsInitNLSRequired(const char* language, bool& from_environment,
                                  bool& from_language) const {
  from_environment = language ? *language == '\0' : reinit_requested_;
  from_language = language && *language && (reinit_requested_ || entry_.language != language);
  return from_environment || from_language;
}

NLSInitResult ZORSysNLS::Initialize(const char* language, bool force) {
  bool from_environment = false;
  bool from_language = false;
  if (!IsInitNLSRequired(language, from_environment, from_language) && !force)
    return kNLSInitNotRequired;
  if (initializing_) return kNLSInitNested;
  initializing_ = true;
  reinit_requested_ = true;
  const bool succeeded = _Init(language && *language ? language : nullptr);
  initializing_ = false;
  return succeeded ? kNLSInitDone : kNLSInitFailed;
}

void ZORSysNLS::InitializeIfRequired() {
  Initialize(language_override_ ? language_override_->c_str() : nullptr, /*force=*/false);
}

void ZORSysNLS::SetLanguageOverride(const char* language) {
  language_override_ = language ? std::optional<std::string>{language} : std::nullopt;
}

HRESULT ZORSysNLS::AddCallback(ZORSysNLSCallback callback) {
  if (std::ranges::find(callbacks_, callback) != callbacks_.end()) return kFalse;
  if (callbacks_.size() == kMaxCallbacks) return kFail;
  callbacks_.push_back(callback);
  return kOk;
}

ZORSysNLSEntry ZORSysNLS::_GetEntry() const {
  ZORSysNLSEntry copy{};
  CopyIfFits(entry_.language, copy.language);
  CopyIfFits(entry_.second_column, copy.secondColumn);
  CopyIfFits(entry_.locale, copy.locale);
  CopyIfFits(entry_.code_page, copy.codePage);
  CopyIfFits(decimal_point_, copy.decimalPoint);
  copy.maxBytesPerChar = max_bytes_per_char_;
  return copy;
}

bool ZORSysNLS::_Init(const char* language) {
  _SetFromEnvironment();
  std::shared_ptr<const LanguageEntries> entries;
  ZORSysNLSReadLanguageFile(entries);
  if (entries->empty()) return false;

  _SetEntry(*entries, language);
  _ApplyLocale(SetCLocale());
  languages_.clear();
  for (const LanguageEntry& entry : *entries) languages_.insert(entry.language);
  reinit_requested_ = false;

  const ZORSysNLSEntry entry = _GetEntry();
  // By index, because a callback may add another.
  for (std::size_t i = 0; i < callbacks_.size(); ++i) callbacks_[i](&entry);
  return true;
}

void ZORSysNLS::_SetFromEnvironment() {
  ZORSysNLSGetLangFromEnvironment(lang_, entry_.code_page);
  entry_.locale = lang_;
  ZORSysNLSTrace(stdout, "[ZORSysNLS][INFO] LANG variable: \"%s\"", lang_.c_str());
}

void ZORSysNLS::_SetEntry(const LanguageEntries& entries, const char* language) {
  const auto listed =
      language ? std::ranges::find(entries, language, &LanguageEntry::language) : entries.end();
  if (listed != entries.end()) {
    entry_ = *listed;
  } else {
    ZORSysNLSFindEntryForLocale(entry_, lang_);
  }
}

std::optional<std::string> ZORSysNLS::SetCLocale() const {
  ZORSysNLSTrace(stdout, "[ZORSysNLS][INFO] Lang string (in config file format): \"%s\"",
                 entry_.locale.c_str());
  std::string name = _Translate(entry_.locale);
  const char* accepted = ZORSysCLocale::SetGlobalLocale(LC_ALL, name.c_str());
  ZORSysNLSTrace(stdout, "[ZORSysNLS][INFO] Locale string (translated): \"%s\"", name.c_str());
  if (!accepted) return std::nullopt;
  ZORSysNLSTrace(stdout, "[ZORSysNLS][INFO] libC setlocale success: \"%s\"", accepted);
  return name;
}

void ZORSysNLS::_ApplyLocale(const std::optional<std::string>& name) {
  applied_locale_name_ = name.value_or("");
  max_bytes_per_char_ = name ? MB_CUR_MAX : 1;
  if (entry_.code_page == "UTF-8") max_bytes_per_char_ = utf::kMaxUTF8Size;
  if (!name) return;
  LConv conventions;
  GetLCConv(conventions);
  decimal_point_ = conventions.GetDecimalPoint();
  BuildStandardLocale();
}

void ZORSysNLS::BuildStandardLocale() {
  try {
    standard_locale_ =
        std::make_shared<std::locale>(StandardLocale(applied_locale_name_, decimal_point_.front()));
  } catch (const std::exception&) {
    std::puts("[ZORSysNLSCore] Catastrophic failure!");
    std::fflush(stdout);
  }
}
