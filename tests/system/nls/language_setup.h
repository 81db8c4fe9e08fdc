// Puts the test's process under a language file of its own.
#pragma once

#include <cstdlib>
#include <string>

#include "system/nls/nls.h"
#include "tests/support/files.h"

namespace test {

// Sets or, for null, clears LANG, and clears what would override it.
inline void SetLang(const char* lang) {
  for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE", "LC_NUMERIC"}) unsetenv(name);
  if (lang) setenv("LANG", lang, 1);
}

// While it lives, the language file holds these entries.
class LanguageFile {
 public:
  explicit LanguageFile(const std::string& entries) {
    WriteFile(path(), "*BEGIN*\n" + entries + "*END*\n");
    setenv("ZORSysNLSInstallPath", path().c_str(), 1);
  }

  std::string path() const { return folder_ / "SUPPLANG_J3"; }

 private:
  TempDir folder_;
};

// Makes `code_set` the process's, with a C locale that knows the cases of all of Unicode.
inline void UseCodeSet(const std::string& code_set) {
  const LanguageFile file{"English en C.utf8 " + code_set + "\n"};
  SetLang("C");
  InitNLSCore("English", /*force=*/true);
}

}  // namespace test
