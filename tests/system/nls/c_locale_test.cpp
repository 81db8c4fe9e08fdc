#include "system/nls/c_locale.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "system/nls/locale_conventions.h"
#include "tests/support/process.h"
#include "tests/system/nls/language_setup.h"

// The C library's newlocale leaks its copy of LOCPATH; builds of it differ on whether the function
// that allocates it shows as argz_add_sep or __argz_add_sep.
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep"; }

namespace {

using ZORSysCLocale::ThreadLC;

template <typename Function>
auto OnAnotherThread(Function function) {
  return std::async(std::launch::async, function).get();
}

bool IsGlobalLockFree() {
  return OnAnotherThread([] {
    return std::unique_lock{ZORSysCLocale::GlobalLock(), std::try_to_lock}.owns_lock();
  });
}

std::string Formatted(double number, const std::locale& locale) {
  std::ostringstream stream;
  stream.imbue(locale);
  stream << number;
  return stream.str();
}

TEST(ThreadLocale, SwitchesOnlyTheCallingThread) {
  test::UseCodeSet("UTF-8");
  setlocale(LC_ALL, "C");
  {
    HRESULT result = kFail;
    const ThreadLC switched{LC_CTYPE, "C.utf8", &result};
    EXPECT_EQ(result, kOk);
    {
      const ThreadLC nested{LC_ALL, "C"};
      EXPECT_EQ(MB_CUR_MAX, 1u);
    }
    EXPECT_GT(MB_CUR_MAX, 1u);
    EXPECT_EQ(OnAnotherThread([] { return MB_CUR_MAX; }), 1u);
    EXPECT_EQ(ZORSysCLocale::SetGlobalLocale(LC_ALL, "C.utf8"), nullptr);
  }
  EXPECT_FALSE(ZORSysCLocale::IsPerThread());
}

TEST(ThreadLocale, BorrowsTheProcessLocaleWhenTheThreadCannotHaveOne) {
  test::SetLang("xx_XX.UTF-8");  // Leaves no locale to start the thread's own from.
  InitNLSCore("", true);
  const struct {
    const char* name;
    HRESULT result;
    const char* in_force;
  } cases[] = {{"C.utf8", kOk, "C.utf8"},
               {"C", kFalse, "C"},
               {"xx_XX", kInvalidArgument, "C"},
               {nullptr, kFail, "C"}};
  for (const auto& [name, expected, in_force] : cases) {
    HRESULT result = kUnexpected;
    ThreadLC switched{LC_CTYPE, name, &result};
    EXPECT_EQ(result, expected);
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), in_force);
    EXPECT_EQ(IsGlobalLockFree(), Failed(expected));
    switched.Restore();
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
    EXPECT_TRUE(IsGlobalLockFree());
  }
}

TEST(LocaleConventions, FollowTheLanguageOfTheProcess) {
  const test::TempDir locales;
  ASSERT_EQ(test::RunCommand("localedef -i de_DE -f ISO-8859-15 " + locales / "de_DE").exit_code,
            0);
  setenv("LOCPATH", locales.path().c_str(), 1);
  const test::LanguageFile file{"German de de_DE ISO-8859-15\n"};
  test::SetLang("C");
  ASSERT_EQ(InitNLSCore("German", true), kNLSInitDone);

  ZORSysNLSEntry entry;
  ZORSysNLSGetEntry(&entry);
  EXPECT_STREQ(entry.decimalPoint, L",");
  EXPECT_EQ(Formatted(1234.5, *ZORSysNLSGetLocale()), "1.234,5");
  EXPECT_STREQ(ZORSysCLocale::GetSavedProcessLocale(), "C");

  LConv conventions;
  EXPECT_EQ(conventions.GetCurrencySymbol(), nullptr);
  GetLCConv(conventions);
  EXPECT_STREQ(conventions.GetCurrencySymbol(), L"€");
  EXPECT_EQ(conventions.GetFracDigits(), 2);
  setlocale(LC_ALL, "C");
}

TEST(LocaleConventions, AFacetLocaleChangesOnlyTheDecimalPoint) {
  EXPECT_EQ(Formatted(1234.5, LocaleWithDecimalPoint(L',', ',')), "1234,5");
}

}  // namespace
