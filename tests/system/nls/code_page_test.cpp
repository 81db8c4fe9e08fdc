#include "system/nls/code_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "system/nls/iconv_wrapper.h"
#include "system/strings/unicode_string.h"
#include "tests/support/process.h"
#include "tests/system/nls/language_setup.h"

namespace {

std::u16string Decoded(const ZORSysCodePage& page, std::string_view bytes) {
  std::vector<VEKUC2Bytes> units(bytes.size() + 1);
  const int count =
      page.ConvertMBCSToUTF16(bytes.data(), static_cast<int>(bytes.size()), units.data(), nullptr);
  return {units.begin(), units.begin() + count};
}

std::string Encoded(const ZORSysCodePage& page, std::u16string_view units) {
  std::vector<char> bytes(units.size() * ZORSysCodePage::kMaxBytesPerUnit + 1);
  page.ConvertUTF16ToMBCS(units.data(), static_cast<int>(units.size()), bytes.data(), nullptr);
  return bytes.data();
}

// Long enough for characters to straddle every kind of internal boundary.
constexpr int kRepeats = 300;

TEST(CodePage, ConvertsAsPythonDoesWholeInChunksAndByCharacter) {
  const struct {
    const char* code_set;
    std::u16string sample;
    const char* python_literal;
  } cases[] = {{"UTF-8", u"aé€😀b", R"(a\xe9\u20ac\U0001f600b)"},
               {"GB18030", u"a中😀b", R"(a\u4e2d\U0001f600b)"},
               {"EUC-JP", u"a日本", R"(a\u65e5\u672c)"},
               {"ISO-8859-5", u"aЖ", R"(a\u0416)"}};
  for (const auto& [code_set, sample, literal] : cases) {
    SCOPED_TRACE(code_set);
    const std::string bytes =
        test::RunCommand(std::string{"python3 -c 'import sys; sys.stdout.buffer.write(\""} +
                         literal + "\".encode(\"" + code_set + "\") * " + std::to_string(kRepeats) +
                         ")'")
            .output;
    std::u16string units;
    for (int i = 0; i < kRepeats; ++i) units += sample;
    const ZORSysCodePage page{code_set};
    EXPECT_EQ(Encoded(page, units), bytes);
    EXPECT_EQ(Decoded(page, bytes), units);
    EXPECT_EQ(page.CanConvertMBCSToUTF16(bytes.data(), bytes.size()), 0);

    std::u16string chunked;
    std::size_t remaining = bytes.size();
    for (const char* text = bytes.data(); text;) {
      VEKUC2Bytes chunk[7 + 1];
      ASSERT_GT(page.ConvertMBCSToUTF16Chunk(text, remaining, chunk, 7), 0);
      chunked += chunk;
    }
    EXPECT_EQ(chunked, units);

    std::u16string stepped;
    for (const char* text = bytes.c_str(); *text;) {
      VEKUC2Bytes next[2];
      stepped.append(next, page.GetNextMultiByteCharAsUTF16(next, text));
    }
    EXPECT_EQ(stepped, units);
  }
}

TEST(CodePage, ReplacesWhatItCannotConvert) {
  const ZORSysCodePage page{"EUC-JP"};
  EXPECT_EQ(Decoded(page, "a\xFFz\xC6"), u"a?z?");
  EXPECT_EQ(Encoded(page, u"a\xD800z😀"), "a?z??");
  EXPECT_EQ(page.CanConvertMBCSToUTF16("a\xFF", 2), -1);
  EXPECT_EQ(page.CanConvertUTF16ToMBCS(u"a😀", 3), -1);
  EXPECT_EQ(page.CanConvertUTF16ToMBCS(u"a日", 2), 0);

  const char* text = "\xFF\xC6\xFC";
  char utf8[4];
  EXPECT_EQ(std::string(utf8, page.GetNextMultiByteCharAsUTF8(utf8, text)), "?");
  EXPECT_EQ(std::string(utf8, page.GetNextMultiByteCharAsUTF8(utf8, text)), "日");
}

TEST(CodePage, GivesACodeSetWithShiftsAllTheRoomItNeeds) {
  const struct {
    const char* code_set;
    const char* python_codec;
    std::u16string text;
    const char* python_literal;
  } cases[] = {// Each of the first three needs more than four bytes for a unit.
               {"UTF-7", "utf-7", u"日", R"(\u65e5)"},
               {"ISO-2022-JP", "iso2022_jp", u"日", R"(\u65e5)"},
               {"ISO-2022-JP", "iso2022_jp", u"日\xD800", R"(\u65e5\ud800)"},
               {"UTF-7", "utf-7", u"a日本 b語😀", R"(a\u65e5\u672c b\u8a9e\U0001f600)"},
               {"ISO-2022-JP", "iso2022_jp", u"a日本 b語", R"(a\u65e5\u672c b\u8a9e)"}};
  for (const auto& [code_set, codec, text, literal] : cases) {
    SCOPED_TRACE(literal);
    const std::string python =
        test::RunCommand(std::string{"python3 -c 'import sys; sys.stdout.buffer.write(\""} +
                         literal + "\".encode(\"" + codec + "\", \"replace\"))'")
            .output;
    const ZORSysCodePage page{code_set};
    EXPECT_EQ(page.ToMultiByte(text), python);

    test::UseCodeSet(code_set);
    const VEKUnicodeString string = VEKUnicodeString::FromUTF16(text);
    EXPECT_EQ(string.AsMultiByte(), python);
    EXPECT_EQ(std::string{VEKUnicodeChar{U'日'}.GetMultiByte()}, page.ToMultiByte(u"日"));
  }
  EXPECT_EQ(ZORSysCodePage{"ISO-2022-JP"}.CanConvertUTF16ToMBCS(u"日本語", 3), 0);
}

TEST(CodePage, SkipsARejectedCharacterByItsSizeInTheLocale) {
  test::SetLang("C");
  EXPECT_EQ(Decoded(ZORSysCodePage{"ASCII", 1, "C.utf8"}, "a€z"), u"a?z");
  EXPECT_EQ(Decoded(ZORSysCodePage{"ASCII", 1, "C"}, "a€z"), u"a???z");
  EXPECT_EQ(ZORSysMultiByteLength("C.utf8", "€", 3, nullptr), 3u);
  EXPECT_EQ(ZORSysMultiByteLength("C.utf8", "€", 2, nullptr), 1u);
}

TEST(CodePage, FallsBackOnIdentity) {
  EXPECT_EQ(Decoded(ZORSysCodePage{"no-such-code-set"}, "a\xE9"), u"aé");

  testing::internal::CaptureStderr();
  const ZORSysCodePage refused{"N/A"};
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: SUPPLANG_J3 does not contain a valid code set for code page: N/A.\n");
  EXPECT_FALSE(refused.IsConverting());
  EXPECT_EQ(Encoded(refused, u"é\u0141"), "\xE9\x41");
}

TEST(CodePage, FollowsLangWithoutALanguageFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // A new process for each case.
  const struct {
    const char* lang;
    const char* encoded;
  } cases[] = {{nullptr, "é€"},
               {"C", "??"},
               {"C.utf8", "é€"},
               {"de_DE.UTF-8@euro", "é€"},
               {"de_DE.ISO-8859-15", "\xE9\xA4"},
               {"zh_CN.GB18030", "\xA8\xA6\xA2\xE3"}};
  for (const auto& [lang, encoded] : cases) {
    test::SetLang(lang);
    EXPECT_EXIT(std::exit(VEKUnicodeString{u"é€"}.AsMultiByte() != encoded),
                testing::ExitedWithCode(0), "")
        << (lang ? lang : "unset");
  }
}

TEST(CodePage, IsSetUpByManyThreadsAtOnce) {
  const test::LanguageFile file{"Russian ru ru_RU ISO-8859-5\n"};
  test::SetLang("ru_RU.UTF-8");
  ZORSysNLSRequestReinit();
  constexpr int kThreads = 8;
  std::latch start{kThreads};
  std::vector<std::jthread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&start] {
      start.arrive_and_wait();
      EXPECT_STREQ(VEKUnicodeString{u"Ж"}.ConvertToChar(), "\xB6");
    });
  }
}

TEST(CodePage, OutlivesItsReplacement) {
  test::UseCodeSet("ISO-8859-5");
  const ZORSysCodePage& first = ZORSysCodePage::GetEnvConverter();
  test::UseCodeSet("UTF-8");
  EXPECT_TRUE(ZORSysCodePage::GetEnvConverter().IsUTF8());
  EXPECT_EQ(Encoded(first, u"Ж"), "\xB6");
}

TEST(IconvWrapper, GivesEachThreadItsOwnDescriptorsUntilTheSessionEnds) {
  IConvDesc_t there = -1, back = -1, again = -1;
  ASSERT_EQ(ZORSysIConvTSWrap::Register("UTF-16LE", "KOI8-R", &there), kOk);
  ZORSysIConvTSWrap::Register("KOI8-R", "UTF-16LE", &back);
  ZORSysIConvTSWrap::Register("UTF-16LE", "KOI8-R", &again);
  EXPECT_EQ(back, there + 1);
  EXPECT_EQ(again, there);

  const iconv_t none = ZORSysIConvTSWrap::NoDescriptor();
  const iconv_t ours = ZORSysIConvTSWrap::GetDescriptor(there);
  std::jthread{[&] {
    EXPECT_THAT(ZORSysIConvTSWrap::GetDescriptor(there), testing::Not(testing::AnyOf(ours, none)));
  }}.join();
  EXPECT_EQ(Decoded(ZORSysCodePage{"ISO-8859-5"}, "\xB6"), u"Ж");
  EXPECT_EQ(ZORSysIConvTSWrap::GetDescriptor(there), ours);
  EXPECT_EQ(ZORSysIConvTSWrap::GetDescriptor(1000), none);
  EXPECT_EQ(ZORSysIConvTSWrap::GetDescriptor(-1), none);

  const ZORSysCodePage page{"KOI8-R"};
  const auto end_session = [&] {
    ZORSysIConvTSWrap::EndSession();
    std::exit(ZORSysIConvTSWrap::GetDescriptor(there) != none || Decoded(page, "\xE9") != u"é" ||
              ZORSysIConvTSWrap::Register("UTF-16LE", "KOI8-R", &there) != kFail);
  };
  EXPECT_EXIT(end_session(), testing::ExitedWithCode(0), "");
}

}  // namespace
