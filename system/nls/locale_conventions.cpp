#include "system/nls/locale_conventions.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "system/nls/c_locale.h"
#include "system/nls/nls_trace.h"

namespace {

constexpr nl_item kTextItems[] = {THOUSANDS_SEP,   GROUPING,          INT_CURR_SYMBOL,
                                  CURRENCY_SYMBOL, MON_DECIMAL_POINT, MON_THOUSANDS_SEP,
                                  MON_GROUPING,    POSITIVE_SIGN,     NEGATIVE_SIGN};
constexpr nl_item kNumberItems[] = {INT_FRAC_DIGITS, FRAC_DIGITS,    P_CS_PRECEDES, P_SEP_BY_SPACE,
                                    N_CS_PRECEDES,   N_SEP_BY_SPACE, P_SIGN_POSN,   N_SIGN_POSN};

// Empty when the locale cannot convert its own text.
std::wstring WideItem(nl_item item) {
  const char* text = nl_langinfo(item);
  std::wstring wide(std::strlen(text), L'\0');
  const std::size_t length = std::mbstowcs(wide.data(), text, wide.size());
  wide.resize(length <= wide.size() ? length : 0);
  return wide;
}

}  // namespace

const wchar_t* LConv::Text(nl_item item) const {
  return texts_.empty() ? nullptr : texts_.at(item).c_str();
}

int LConv::Number(nl_item item) const { return numbers_.empty() ? 0 : numbers_.at(item); }

void LConv::_ReInitDecimalPoint() {
  std::wstring& point = texts_[DECIMAL_POINT] = WideItem(DECIMAL_POINT);
  if (!point.empty()) return;
  ZORSysNLSTrace(stderr,
                 "[LConv::_ReInitDecimalPoint][WARNING] Failed to retrieve the decimal point from "
                 "localeconv!\n");
  wchar_t zero[std::size(L"0.0")] = {};
  std::swprintf(zero, std::size(zero), L"%3.1f", 0.0);
  point = zero[1] ? zero[1] : L'.';
}

void GetLCConv(LConv& conventions) {
  std::unique_lock hold{ZORSysCLocale::GlobalLock(), std::defer_lock};
  if (!ZORSysCLocale::IsPerThread()) {
    ZORSysNLSTrace(stdout,
                   "[ZORSysCLocale::ThreadLC][WARNING] MT-unsafe environment! GetLCConv is taking "
                   "a global lock - Locale per-thread: false | MT-safe localeconv: false\n");
    hold.lock();
  }
  conventions._ReInitDecimalPoint();
  for (const nl_item item : kTextItems) conventions.texts_[item] = WideItem(item);
  for (const nl_item item : kNumberItems)
    conventions.numbers_[item] = static_cast<signed char>(*nl_langinfo(item));
}

std::locale LocaleWithDecimalPoint(wchar_t wide, char narrow) {
  const std::locale with_wide{std::locale{}, new ZORLocalePunctFacet<wchar_t>{wide}};
  return {with_wide, new ZORLocalePunctFacet<char>{narrow}};
}
