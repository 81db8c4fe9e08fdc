#include "system/nls/nls.h"

#include <cstdio>
#include <string_view>

#include "system/nls/nls_core.h"
#include "system/sync/life_cycle.h"

namespace {

constexpr struct {
  std::string_view language;
  const char* code_set;
} kDefaultCodeSets[] = {{"English", "ISO-8859-1"},        {"French", "ISO-8859-1"},
                        {"German", "ISO-8859-1"},         {"Dutch", "ISO-8859-1"},
                        {"Danish", "ISO-8859-1"},         {"Spanish", "ISO-8859-1"},
                        {"Italian", "ISO-8859-1"},        {"Portuguese", "ISO-8859-1"},
                        {"Swedish", "ISO-8859-1"},        {"Finnish", "ISO-8859-1"},
                        {"Icelandic", "ISO-8859-1"},      {"Japanese", "IBM-932"},
                        {"Simplified_Chinese", "EUC-CN"}, {"Korean", "EUC-KR"},
                        {"Czech", "ISO-8859-2"},          {"Polish", "ISO-8859-2"},
                        {"Russian", "ISO-8859-5"},        {"Traditional_Chinese", "CN-BIG5"}};

// The core, locked for as long as this object lives.
class LockedCore {
 public:
  ZORSysNLS* operator->() const { return &ZORSysNLS::Instance(); }

 private:
  ZORSysNLS::Hold hold_ = ZORSysNLS::Instance().Lock();
};

LockedCore InitializedCore() {
  LockedCore core;
  core->InitializeIfRequired();
  return core;
}

char* CopyCutToFit(const std::string& text, char* buffer, std::size_t size) {
  if (buffer) std::snprintf(buffer, size, "%s", text.c_str());
  return buffer;
}

[[maybe_unused]] const int kRegistration = ZORSysLifeCycleGlobalFactoryPrivate(
    kLanguageSupportPriority, [](void*) { InitializedCore(); }, nullptr, nullptr);

}  // namespace

NLSInitResult InitNLSCore(const char* language, bool force) {
  return LockedCore()->Initialize(language, force);
}

void ZORSysNLSSetLanguage(const char* language) { LockedCore()->SetLanguageOverride(language); }

HRESULT ZORSysNLSRequestReinit() {
  LockedCore()->RequestReinit();
  return kOk;
}

HRESULT ZORSysNLSAddCallback(ZORSysNLSCallback callback) {
  return callback ? LockedCore()->AddCallback(callback) : kInvalidArgument;
}

HRESULT ZORSysNLSGetEntry(ZORSysNLSEntry* entry) {
  if (!entry) return kInvalidArgument;
  *entry = InitializedCore()->_GetEntry();
  return kOk;
}

std::size_t ZORSysNLSGetMaxBytesPerChar() { return InitializedCore()->_GetEntry().maxBytesPerChar; }

void ZORSysNLSGetLanguages(std::set<std::string>& languages) {
  languages = InitializedCore()->languages();
}

char* ZORSysNLSGetLocaleName(char* buffer) {
  return CopyCutToFit(InitializedCore()->applied_locale_name(), buffer, kLocaleNameSize);
}

char* ZORSysNLSTranslateLocaleName(const char* name, char* buffer, unsigned size) {
  return CopyCutToFit(InitializedCore()->_Translate(name ? name : ""), buffer, size);
}

std::shared_ptr<const std::locale> ZORSysNLSGetLocale() {
  const std::shared_ptr<const std::locale> applied = LockedCore()->standard_locale();
  return applied ? applied : std::make_shared<std::locale>();
}

HRESULT ZORSysNLSGetDefaultCodeSet(const char* language, char* code_set) {
  if (!language || !code_set) return kInvalidArgument;
  for (const auto& row : kDefaultCodeSets) {
    if (row.language != language) continue;
    CopyCutToFit(row.code_set, code_set, kLocaleNameSize);
    return kOk;
  }
  return kNotFound;
}
