// The C library's locale, of the process and of single threads.
#pragma once

#include <locale.h>

#include <cstddef>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "system/result.h"

namespace ZORSysCLocale {

struct LocaleFreer {
  void operator()(locale_t locale) const { freelocale(locale); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFreer>;

// Held by whoever borrows the process locale. Never initialise the language support under it.
std::recursive_mutex& GlobalLock();

// Whether the calling thread has a locale of its own; CheckPerThread gives 0 if as expected, or -1.
bool IsPerThread();
int CheckPerThread(bool expected);

// As setlocale, but on a thread with its own locale the first does nothing and gives null.
const char* SetGlobalLocale(int category, const char* name);
const char* SetProcessLocaleFromEnvironment();

// The name of the process locale before anything here changed it.
const char* GetSavedProcessLocale();

// The bytes of the first character in the current locale: 0 for NUL, 1 when it is invalid.
std::size_t CharacterSize(std::string_view text, std::mbstate_t* state);

// Switches one category, or LC_ALL, for the calling thread while it lives. If the thread cannot
// have its own locale, it switches the process's and holds the global lock instead.
class ThreadLC {
 public:
  // `result` receives kOk, kFalse when the process locale had that name already, kInvalidArgument
  // when the name is refused, or kFail.
  ThreadLC(unsigned category, const char* name, HRESULT* result = nullptr);
  ~ThreadLC() { Restore(); }
  ThreadLC(const ThreadLC&) = delete;
  ThreadLC& operator=(const ThreadLC&) = delete;

  void Restore();

 private:
  HRESULT Switch(const char* name);
  HRESULT SwitchProcess(const char* name);

  int category_;
  Handle own_locale_;
  locale_t previous_locale_ = nullptr;
  std::optional<std::string> previous_process_name_;
  std::unique_lock<std::recursive_mutex> global_hold_;
};

}  // namespace ZORSysCLocale
