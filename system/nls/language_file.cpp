#include "system/nls/language_file.h"

#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "system/app/environment.h"
#include "system/nls/c_locale.h"
#include "system/nls/nls_core.h"
#include "system/nls/nls_trace.h"
#include "system/strings/unicode_string.h"

namespace {

constexpr std::size_t kLineBufferSize = 512;
constexpr const char* kUTF8Name = "UTF-8";
constexpr std::string_view kFallbackLanguage = "English";

constexpr struct {
  const char* variable;
  const char* suffix;
} kSearchPlaces[] = {{"VEKReffilesPath", "/NLS/SUPPLANG_J3"},
                     {"VEKInstallPath", "/reffiles/NLS/SUPPLANG_J3"},
                     {"ZORSysNLSInstallPath", ""}};

constexpr std::pair<std::string_view, AsianLanguage> kAsianLanguages[] = {
    {"Japanese", kJapanese},
    {"Korean", kKorean},
    {"Traditional_Chinese", kTraditionalChinese},
    {"Simplified_Chinese", kSimplifiedChinese}};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Takes the next field off `text`; empty when none is left. It works on bytes, because the code
// page that a VEKToken would convert with is not settled yet.
std::string TakeField(std::string_view& text, std::string_view separators) {
  text.remove_prefix(std::min(text.find_first_not_of(separators), text.size()));
  std::string field{text.substr(0, text.find_first_of(separators))};
  text.remove_prefix(field.size());
  return field;
}

VEKUnicodeString Variable(const char* name) {
  VEKUnicodeString value;
  ZORGetEnvInt(name, &value);
  return value;
}

File OpenLanguageFile() {
  for (const auto& [variable, suffix] : kSearchPlaces) {
    const VEKUnicodeString value = Variable(variable);
    std::string_view places = value.AsMultiByte();
    for (std::string place; !(place = TakeField(places, ":")).empty();) {
      if (File file{std::fopen((place + suffix).c_str(), "re")}) return file;
    }
  }
  return nullptr;
}

LanguageEntries ReadEntries(std::FILE* file) {
  char line[kLineBufferSize];
  bool begun = false;
  while (!begun && std::fgets(line, sizeof line, file)) begun = Contains(line, "*BEGIN*");
  if (!begun) ZORSysNLSTrace(stderr, "*BEGIN* OS section not found");

  LanguageEntries entries;
  while (begun && std::fgets(line, sizeof line, file) && !Contains(line, "*END*")) {
    std::string_view rest = line;
    const auto field = [&rest] { return TakeField(rest, " \n"); };
    entries.push_back({field(), field(), field(), field()});
  }
  return entries;
}

// Requires the lock of the language support.
void NoteMissingFileOnce() {
  static constinit bool noted = false;
  if (std::exchange(noted, true) || Variable("VEKDefaultEnvironment") == "TarnEnvironment") return;
  ZORSysNLSTrace(stderr,
                 "ZORSysNLSCore failed to open SUPPLANG_J3 file. You may regenerate your runtime "
                 "view to fix this issue (tarn/plover/reinstall).");
}

std::shared_ptr<const LanguageEntries> UseEntries() {
  std::shared_ptr<const LanguageEntries> entries;
  ZORSysNLSReadLanguageFile(entries);
  return entries;
}

// The code set that follows the dot at `dot`, without a modifier and with one spelling for UTF-8.
std::string CodeSetAfter(const std::string& locale, std::size_t dot) {
  if (dot == std::string::npos) return {};
  std::string code_set = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
  for (const char* spelling : {"utf8", "utf-8"})
    if (strcasecmp(code_set.c_str(), spelling) == 0) return kUTF8Name;
  return code_set;
}

template <typename Predicate>
const LanguageEntry* FindFirst(const LanguageEntries& entries, Predicate matches) {
  const auto found = std::ranges::find_if(entries, matches);
  return found == entries.end() ? nullptr : &*found;
}

const LanguageEntry* FindByName(const LanguageEntries& entries, std::string_view name) {
  if (name.empty()) return nullptr;
  // Many a locale contains the letter C.
  if (name == "C") return FindFirst(entries, [](auto& entry) { return entry.locale == "C"; });
  const auto* found = FindFirst(entries, [&](auto& entry) { return Contains(entry.locale, name); });
  const std::size_t dot = name.rfind('.');
  if (found || dot == std::string_view::npos) return found;
  return FindFirst(entries,
                   [&](auto& entry) { return entry.locale.starts_with(name.substr(0, dot)); });
}

const LanguageEntry* FindByEnvironment(const LanguageEntries& entries) {
  const char* answer = ZORSysCLocale::SetProcessLocaleFromEnvironment();
  const std::string name = answer ? answer : "null";
  ZORSysNLSTrace(stdout, "[ZORSysNLSCore][INFO] Environment locale: \"%s\"", name.c_str());
  if (!answer || name == "C") return nullptr;
  const auto* found = FindFirst(entries, [&](auto& entry) { return Contains(entry.locale, name); });
  if (found) return found;
  return FindFirst(entries,
                   [&](auto& entry) { return entry.locale.starts_with(name.substr(0, 2)); });
}

const LanguageEntry* FindFallback(const LanguageEntries& entries, std::string_view code_set) {
  ZORSysNLSTrace(stderr,
                 "[ZORSysNLS][WARNING] Failed to validate environment settings => Falling back to "
                 "default locale settings");
  const auto* found = FindFirst(entries, [&](auto& entry) {
    return entry.language == kFallbackLanguage && entry.code_page == code_set;
  });
  if (found) return found;
  return FindFirst(entries, [](auto& entry) { return entry.language == kFallbackLanguage; });
}

}  // namespace

HRESULT ZORSysNLSReadLanguageFile(std::shared_ptr<const LanguageEntries>& entries) {
  static auto* const in_use = new std::weak_ptr<const LanguageEntries>;
  const auto hold = ZORSysNLS::Instance().Lock();
  entries = in_use->lock();
  if (entries && !entries->empty()) return kFalse;
  const File file = OpenLanguageFile();
  if (!file) NoteMissingFileOnce();
  entries = std::make_shared<LanguageEntries>(file ? ReadEntries(file.get()) : LanguageEntries{});
  *in_use = entries;
  return file ? kOk : kFail;
}

HRESULT ZORSysNLSQueryEntries(const std::function<bool(const LanguageEntry&)>& matches, int& count,
                              LanguageEntries* found) {
  const int most = std::exchange(count, 0);
  const auto entries = UseEntries();
  if (entries->empty()) return kUnexpected;
  for (const LanguageEntry& entry : *entries)
    if (matches(entry) && ++count <= most && found) found->push_back(entry);
  return kOk;
}

HRESULT ZORSysNLSQueryEntries(const LanguageEntry& pattern, int& count, LanguageEntries* found) {
  const auto matches = [&pattern](const LanguageEntry& entry) {
    return (pattern.language.empty() || pattern.language == entry.language) &&
           (pattern.locale.empty() || Contains(pattern.locale, entry.locale)) &&
           (pattern.code_page.empty() || pattern.code_page == entry.code_page);
  };
  return ZORSysNLSQueryEntries(matches, count, found);
}

int ZORSysNLSFindEntryForLocale(LanguageEntry& entry, const std::string& name) {
  const auto entries = UseEntries();
  const LanguageEntry* found = FindByName(*entries, name);
  if (!found) found = FindByEnvironment(*entries);
  if (!found) found = FindFallback(*entries, CodeSetAfter(name, name.rfind('.')));
  if (found) entry = *found;
  return 1;
}

int DetectNLSCoreFromEnvironment(LanguageEntry& entry) {
  std::string lang;
  std::string code_set;
  ZORSysNLSGetLangFromEnvironment(lang, code_set);
  ZORSysNLSTrace(
      stdout,
      "[ZORSysNLSCore][INFO] DetectNLSCoreFromEnvironment | LangEnv=\"%s\" | CodePage=\"%s\"",
      lang.c_str(), code_set.c_str());
  return ZORSysNLSFindEntryForLocale(entry, lang);
}

void ZORSysNLSGetLangFromEnvironment(std::string& lang, std::string& code_set) {
  const char* value = std::getenv("LANG");
  lang = value ? value : "en_US.UTF-8";
  code_set = CodeSetAfter(lang, lang.find('.'));
  if (!code_set.empty()) return;
  ZORSysCLocale::SetGlobalLocale(LC_ALL, "");
  code_set = nl_langinfo(CODESET);
  if (code_set.empty()) code_set = kUTF8Name;
}

std::string ZORSysNLSGetCodePageOfLanguage(const char* language, HRESULT* result) {
  const auto entries = UseEntries();
  const LanguageEntry* found =
      FindFirst(*entries, [&](auto& entry) { return language && entry.language == language; });
  if (result) *result = found ? kOk : kFail;
  return found ? found->code_page : "";
}

AsianLanguage ZORSysNLSGetAsianLanguageOfCodePage(const char* code_page) {
  AsianLanguage result = kNoAsianLanguage;
  const auto entries = UseEntries();
  for (const LanguageEntry& entry : *entries) {
    if (!code_page || entry.code_page != code_page) continue;
    for (const auto& [name, language] : kAsianLanguages)
      if (entry.language == name) result = language;
  }
  return result;
}
