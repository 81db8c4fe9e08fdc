#include "system/nls/nls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "system/nls/language_file.h"
#include "tests/system/nls/language_setup.h"

namespace {

using testing::ElementsAre;

constexpr const char* kEntries =
    "Simplified_Chinese zh zh_CN EUC-CN\n"
    "English en en_US ISO-8859-1\n"
    "English en en_GB UTF-8\n"
    "German de de_DE ISO-8859-15\n"
    "Japanese ja ja_JP.eucJP EUC-JP\n";

ZORSysNLSEntry CurrentEntry() {
  ZORSysNLSEntry entry;
  ZORSysNLSGetEntry(&entry);
  return entry;
}

TEST(LanguageFile, ReadsOnlyTheFirstSectionAndSharesItWhileInUse) {
  const test::LanguageFile file{""};
  test::WriteFile(file.path(),
                  "a b c d\n# *BEGIN* Linux\n  A  b c d extra\nB\tb c d\n\n*END*\n*BEGIN*\nC\n");
  std::shared_ptr<const LanguageEntries> entries, shared;
  ASSERT_EQ(ZORSysNLSReadLanguageFile(entries), kOk);
  EXPECT_THAT(*entries, ElementsAre(LanguageEntry{"A", "b", "c", "d"},
                                    LanguageEntry{"B\tb", "c", "d", ""}, LanguageEntry{}));

  unlink(file.path().c_str());
  EXPECT_EQ(ZORSysNLSReadLanguageFile(shared), kFalse);
  entries = shared = nullptr;
  EXPECT_EQ(ZORSysNLSReadLanguageFile(entries), kFail);
  int count = 1;
  EXPECT_EQ(ZORSysNLSQueryEntries(LanguageEntry{}, count, nullptr), kUnexpected);
}

TEST(LanguageFile, IsSearchedInTheOrderOfTheVariables) {
  const test::LanguageFile file{"English en C last\n"};
  const test::TempDir root;
  setenv("VEKInstallPath", root.path().c_str(), 1);
  setenv("VEKReffilesPath", ("/missing::" + root / "é").c_str(), 1);
  EXPECT_EQ(ZORSysNLSGetCodePageOfLanguage("English", nullptr), "last");
  test::WriteFile(root / "reffiles/NLS/SUPPLANG_J3", "*BEGIN*\nEnglish en C second\n");
  EXPECT_EQ(ZORSysNLSGetCodePageOfLanguage("English", nullptr), "second");
  test::WriteFile(root / "é/NLS/SUPPLANG_J3", "*BEGIN*\nEnglish en C first\n");
  EXPECT_EQ(ZORSysNLSGetCodePageOfLanguage("English", nullptr), "first");
}

TEST(LanguageFile, FindsTheEntryForLang) {
  const test::LanguageFile file{kEntries};
  const struct {
    const char* lang;
    const char* locale;
  } cases[] = {{"ja_JP", "ja_JP.eucJP"}, {"de_DE.ISO-8859-1", "de_DE"}, {"C", "en_US"},
               {"xx_XX.utf8", "en_GB"},  {"xx_XX.KOI8-R", "en_US"},     {nullptr, "en_US"}};
  for (const auto& [lang, locale] : cases) {
    test::SetLang(lang);
    LanguageEntry entry;
    DetectNLSCoreFromEnvironment(entry);
    EXPECT_EQ(entry.locale, locale) << (lang ? lang : "unset");
  }
}

TEST(LanguageFile, AnswersQueries) {
  const test::LanguageFile file{kEntries};
  int count = 1;
  LanguageEntries found;
  EXPECT_EQ(ZORSysNLSQueryEntries(LanguageEntry{.language = "English"}, count, &found), kOk);
  EXPECT_EQ(count, 2);
  ZORSysNLSQueryEntries(LanguageEntry{.locale = "de_DE.UTF-8"}, count, &found);
  EXPECT_THAT(found, ElementsAre(LanguageEntry{"English", "en", "en_US", "ISO-8859-1"},
                                 LanguageEntry{"German", "de", "de_DE", "ISO-8859-15"}));

  HRESULT result = kOk;
  EXPECT_EQ(ZORSysNLSGetCodePageOfLanguage("Klingon", &result), "");
  EXPECT_EQ(result, kFail);
  EXPECT_EQ(ZORSysNLSGetAsianLanguageOfCodePage("EUC-CN"), 4);
  EXPECT_EQ(ZORSysNLSGetAsianLanguageOfCodePage("UTF-8"), 0);
}

TEST(LanguageSupport, StaysDueUntilThereIsALanguageFile) {
  test::SetLang(nullptr);
  EXPECT_EQ(InitNLSCore("", false), kNLSInitFailed);
  EXPECT_STREQ(CurrentEntry().locale, "en_US.UTF-8");
  EXPECT_STREQ(CurrentEntry().codePage, "UTF-8");

  const test::LanguageFile file{kEntries};
  EXPECT_STREQ(CurrentEntry().codePage, "ISO-8859-1");
  EXPECT_EQ(InitNLSCore(nullptr, false), kNLSInitNotRequired);
  std::set<std::string> languages{"stale"};
  ZORSysNLSGetLanguages(languages);
  EXPECT_THAT(languages, ElementsAre("English", "German", "Japanese", "Simplified_Chinese"));
}

TEST(LanguageSupport, TakesTheLanguageAskedForIfItIsListed) {
  const test::LanguageFile file{kEntries};
  test::SetLang("de_DE");
  ZORSysNLSSetLanguage("Japanese");
  EXPECT_STREQ(CurrentEntry().codePage, "EUC-JP");
  ZORSysNLSSetLanguage("Klingon");
  EXPECT_STREQ(CurrentEntry().language, "German");
  ZORSysNLSSetLanguage(nullptr);

  char name[4];
  EXPECT_STREQ(ZORSysNLSTranslateLocaleName("de_DE", name, sizeof name), "");
  EXPECT_STREQ(ZORSysNLSTranslateLocaleName("fr_FR", name, sizeof name), "fr_");
}

TEST(LanguageSupport, CallsBackAfterEachInitialisation) {
  const test::LanguageFile file{kEntries};
  static std::vector<std::string> seen;
  const ZORSysNLSCallback record = [](const ZORSysNLSEntry* entry) {
    seen.push_back(entry->language);
    EXPECT_EQ(InitNLSCore(nullptr, true), kNLSInitNested);
  };
  EXPECT_EQ(ZORSysNLSAddCallback(record), kOk);
  EXPECT_EQ(ZORSysNLSAddCallback(record), kFalse);
  EXPECT_EQ(InitNLSCore("German", false), kNLSInitDone);
  EXPECT_EQ(InitNLSCore("German", false), kNLSInitNotRequired);
  EXPECT_EQ(InitNLSCore("Japanese", false), kNLSInitDone);
  EXPECT_THAT(seen, ElementsAre("German", "Japanese"));
}

TEST(LanguageSupport, TracesOnRequestAndNotesAMissingFileOnce) {
  setenv("ZORSysNLSCoreTrace", "", 1);
  test::SetLang("C");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  InitNLSCore(nullptr, true);
  InitNLSCore(nullptr, true);
  const std::string prefix = "[PID:" + std::to_string(getpid()) + "]";
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::StartsWith(prefix + "[ZORSysNLS][INFO] LANG variable: \"C\"\n"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            prefix +
                "ZORSysNLSCore failed to open SUPPLANG_J3 file. You may regenerate your runtime "
                "view to fix this issue (tarn/plover/reinstall).\n");
}

}  // namespace
