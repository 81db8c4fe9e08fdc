// The process-wide state behind the functions of nls.h.
#pragma once

#include <cstddef>
#include <locale>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "system/nls/language_file.h"
#include "system/nls/nls.h"

// Every other member requires the hold that Lock gives. It is recursive, because initialising looks
// variables up, which converts text, which queries this object.
class ZORSysNLS {
 public:
  using Hold = std::unique_lock<std::recursive_mutex>;

  static ZORSysNLS& Instance();

  [[nodiscard]] Hold Lock() { return Hold{mutex_}; }

  // When the answer is yes, exactly one of the flags is set.
  bool IsInitNLSRequired(const char* language, bool& from_environment, bool& from_language) const;
  NLSInitResult Initialize(const char* language, bool force);
  // What each query does first.
  void InitializeIfRequired();
  bool initializing() const { return initializing_; }

  void RequestReinit() { reinit_requested_ = true; }
  void SetLanguageOverride(const char* language);
  HRESULT AddCallback(ZORSysNLSCallback callback);

  ZORSysNLSEntry _GetEntry() const;
  // The locale of LANG is given to the C library as "", so that LC_ALL and its kin count too.
  std::string _Translate(const std::string& locale) const { return locale == lang_ ? "" : locale; }
  const std::string& applied_locale_name() const { return applied_locale_name_; }
  const std::set<std::string>& languages() const { return languages_; }
  // Null until a locale was applied.
  const std::shared_ptr<const std::locale>& standard_locale() const { return standard_locale_; }

 private:
  ZORSysNLS() = default;

  // Null asks for the language of the environment.
  bool _Init(const char* language);
  void _SetFromEnvironment();
  void _SetEntry(const LanguageEntries& entries, const char* language);
  // The name that the C library accepted for the entry's locale, if it did.
  std::optional<std::string> SetCLocale() const;
  void _ApplyLocale(const std::optional<std::string>& name);
  void BuildStandardLocale();

  std::recursive_mutex mutex_;
  bool reinit_requested_ = true;
  bool initializing_ = false;
  std::optional<std::string> language_override_;
  std::vector<ZORSysNLSCallback> callbacks_;

  std::string lang_;
  LanguageEntry entry_{.language = "English"};
  std::set<std::string> languages_;
  std::string applied_locale_name_;
  std::wstring decimal_point_ = L".";
  std::size_t max_bytes_per_char_ = 1;
  std::shared_ptr<const std::locale> standard_locale_;
};
