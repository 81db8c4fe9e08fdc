// National language support: the language, locale and code page that the process works in.
//
// They come from the entry of the language file (see language_file.h) that fits LANG or the
// language asked for, and the C locale of the process is set to match. Every query initialises
// first when that is due. Without a language file LANG alone decides and initialisation stays due,
// which makes each query slow: code that converts text asks ZORSysCodePage instead.
#pragma once

#include <cstddef>
#include <locale>
#include <memory>
#include <set>
#include <string>

#include "system/result.h"

// The room that a buffer for the name of a locale or a code set needs.
inline constexpr std::size_t kLocaleNameSize = 85;

// A text that does not fit is left empty.
struct ZORSysNLSEntry {
  char language[32];
  char secondColumn[32];
  char locale[32];
  char codePage[16];
  wchar_t decimalPoint[8];
  std::size_t maxBytesPerChar;
};

enum NLSInitResult {
  kNLSInitFailed = 0,
  kNLSInitNotRequired = 1,
  kNLSInitNested = 2,  // The calling thread is initialising already.
  kNLSInitDone = 4,
};

// An empty language asks for the one of the environment; so does null, but only when it is due.
NLSInitResult InitNLSCore(const char* language, bool force);

// The language that the queries initialise for; null leaves it to the environment.
void ZORSysNLSSetLanguage(const char* language);
HRESULT ZORSysNLSRequestReinit();

// Callbacks run on the initialising thread after each success, and may query. Answers kFalse when
// the callback is known already and kFail when there are four.
using ZORSysNLSCallback = void (*)(const ZORSysNLSEntry*);
HRESULT ZORSysNLSAddCallback(ZORSysNLSCallback callback);

HRESULT ZORSysNLSGetEntry(ZORSysNLSEntry* entry);
std::size_t ZORSysNLSGetMaxBytesPerChar();
void ZORSysNLSGetLanguages(std::set<std::string>& languages);

// The name that the C locale was last set with; empty stands for the environment's.
char* ZORSysNLSGetLocaleName(char* buffer);

// The name to give the C library for a locale of the language file, cut to fit and terminated.
char* ZORSysNLSTranslateLocaleName(const char* name, char* buffer, unsigned size);

// The standard locale that matches the C locale.
std::shared_ptr<const std::locale> ZORSysNLSGetLocale();

// From a built-in table; kNotFound for other languages.
HRESULT ZORSysNLSGetDefaultCodeSet(const char* language, char* code_set);
