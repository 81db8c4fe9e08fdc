// SUPPLANG_J3, the installation's list of supported languages, and the searches in it.
//
// Only the lines between the first one that contains *BEGIN* and the next that contains *END*
// count. Each is an entry of up to four fields separated by blanks (not by tabs):
//
//   German  de  de_DE  ISO-8859-1
//
// The file is the first that opens of NLS/SUPPLANG_J3 under each folder of VEKReffilesPath,
// reffiles/NLS/SUPPLANG_J3 under each of VEKInstallPath, and each file of ZORSysNLSInstallPath.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "system/result.h"

struct LanguageEntry {
  std::string language = {};
  std::string second_column = {};  // Carried, not interpreted.
  std::string locale = {};
  std::string code_page = {};

  bool operator==(const LanguageEntry&) const = default;
};
using LanguageEntries = std::vector<LanguageEntry>;

// Gives the entries, never null. They are shared while anyone holds them (kFalse) and read afresh
// otherwise (kOk); without a file there are none (kFail).
HRESULT ZORSysNLSReadLanguageFile(std::shared_ptr<const LanguageEntries>& entries);

// Appends at most `count` matches to `found`, which may be null, and sets `count` to the number of
// all matches. kUnexpected when there are no entries.
HRESULT ZORSysNLSQueryEntries(const std::function<bool(const LanguageEntry&)>& matches, int& count,
                              LanguageEntries* found);
// Empty fields of the pattern match anything; its locale matches every locale that it contains.
HRESULT ZORSysNLSQueryEntries(const LanguageEntry& pattern, int& count, LanguageEntries* found);

// The entry for a locale name, else for the environment's locale (which becomes the process's),
// else an English one; `entry` is left alone when there is none. Both return 1.
int ZORSysNLSFindEntryForLocale(LanguageEntry& entry, const std::string& name);
int DetectNLSCoreFromEnvironment(LanguageEntry& entry);

// LANG, or "en_US.UTF-8" when it is unset. If it names no code set, the process locale is set from
// the environment and asked.
void ZORSysNLSGetLangFromEnvironment(std::string& lang, std::string& code_set);

// Empty, with kFail, for a language that is not listed. `result` may be null.
std::string ZORSysNLSGetCodePageOfLanguage(const char* language, HRESULT* result);

enum AsianLanguage {
  kNoAsianLanguage = 0,
  kJapanese = 1,
  kKorean = 2,
  kTraditionalChinese = 3,
  kSimplifiedChinese = 4,
};

// The last entry with that code page and one of these languages decides.
AsianLanguage ZORSysNLSGetAsianLanguageOfCodePage(const char* code_page);
