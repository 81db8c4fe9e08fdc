#include "system/nls/c_locale.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "system/nls/nls.h"
#include "system/nls/nls_trace.h"

namespace ZORSysCLocale {
namespace {

const char* ErrorName(int error) {
  switch (error) {
    case ENOMEM:
      return "ENOMEM";
    case EINVAL:
      return "EINVAL";
    case ENOENT:
      return "ENOENT";
    default:
      return "Unknown";
  }
}

void SaveProcessLocaleOnce() { GetSavedProcessLocale(); }

// A locale of its own that is like the one in force for the calling thread.
Handle CopyOfCurrentLocale() {
  if (IsPerThread()) return Handle{duplocale(uselocale(nullptr))};
  char applied[kLocaleNameSize];
  return Handle{newlocale(LC_ALL_MASK, ZORSysNLSGetLocaleName(applied), nullptr)};
}

Handle WholeLocale(const char* name, int& error) {
  Handle locale{newlocale(LC_ALL_MASK, name, nullptr)};
  if (locale) return locale;
  error = errno;
  ZORSysNLSTrace(stderr,
                 "[ZORSysCLocale::ThreadLC][ERROR] newlocale(LC_ALL_MASK, \"%s\", (locale_t)0) "
                 "returned %s\n",
                 name, ErrorName(error));
  return nullptr;
}

Handle ChangedLocale(int category, const char* name, int& error) {
  const int mask = 1 << category;
  Handle base = CopyOfCurrentLocale();
  if (Handle changed{base ? newlocale(mask, name, base.get()) : nullptr}) {
    static_cast<void>(base.release());  // newlocale has taken it over.
    return changed;
  }
  error = errno;
  ZORSysNLSTrace(stderr,
                 "[ZORSysCLocale::ThreadLC][ERROR] _get_changed_locale(locObj, %u, \"%s\") "
                 "returned %s\n",
                 static_cast<unsigned>(mask), name, ErrorName(error));
  return nullptr;
}

}  // namespace

std::recursive_mutex& GlobalLock() {
  static auto* const lock = new std::recursive_mutex;
  return *lock;
}

bool IsPerThread() {
  const locale_t current = uselocale(nullptr);
  return current != nullptr && current != LC_GLOBAL_LOCALE;
}

int CheckPerThread(bool expected) { return IsPerThread() == expected ? 0 : -1; }

const char* SetGlobalLocale(int category, const char* name) {
  if (IsPerThread()) return nullptr;
  SaveProcessLocaleOnce();
  return setlocale(category, name);
}

const char* SetProcessLocaleFromEnvironment() {
  SaveProcessLocaleOnce();
  return setlocale(LC_ALL, "");
}

const char* GetSavedProcessLocale() {
  static const auto* const saved = new std::string{setlocale(LC_ALL, nullptr)};
  return saved->c_str();
}

std::size_t CharacterSize(std::string_view text, std::mbstate_t* state) {
  std::mbstate_t initial{};
  const std::size_t size = std::mbrlen(text.data(), text.size(), state ? state : &initial);
  const bool failed = static_cast<std::ptrdiff_t>(size) < 0;
  if (failed && state) *state = {};
  return failed ? 1 : size;
}

ThreadLC::ThreadLC(unsigned category, const char* name, HRESULT* result)
    : category_{category <= LC_MESSAGES ? static_cast<int>(category) : LC_ALL} {
  SaveProcessLocaleOnce();
  const HRESULT outcome = name ? Switch(name) : kFail;
  if (result) *result = outcome;
}

HRESULT ThreadLC::Switch(const char* name) {
  int error = 0;
  own_locale_ =
      category_ == LC_ALL ? WholeLocale(name, error) : ChangedLocale(category_, name, error);
  if (own_locale_) {
    previous_locale_ = uselocale(own_locale_.get());
    return kOk;
  }
  ZORSysNLSTrace(stdout,
                 "[ZORSysCLocale::ThreadLC][WARNING] Failed to set a per-thread C locale with "
                 "error %s: %s\n",
                 ErrorName(error), std::strerror(error));
  return SwitchProcess(name);
}

HRESULT ThreadLC::SwitchProcess(const char* name) {
  std::unique_lock hold{GlobalLock()};
  const char* current = setlocale(category_, nullptr);
  if (!current) return kFail;
  if (std::string previous = current; previous != name) {
    if (!setlocale(category_, name)) return kInvalidArgument;
    previous_process_name_ = std::move(previous);
  }
  global_hold_ = std::move(hold);
  return previous_process_name_ ? kOk : kFalse;
}

void ThreadLC::Restore() {
  if (own_locale_) uselocale(previous_locale_);
  own_locale_.reset();
  if (previous_process_name_) setlocale(category_, previous_process_name_->c_str());
  previous_process_name_.reset();
  global_hold_ = {};
}

}  // namespace ZORSysCLocale
