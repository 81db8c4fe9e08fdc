#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "system/strings/encoding/base64.h"
#include "system/strings/encoding/conversions.h"
#include "system/strings/encoding/utf.h"
#include "system/strings/unicode_string.h"
#include "tests/support/process.h"
#include "tests/system/nls/language_setup.h"

namespace {

// The two ways in which UTF-8 is held: as it came, or decoded at once.
class Encoding : public testing::TestWithParam<const char*> {
  void SetUp() override { test::UseCodeSet(GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(InCodeSet, Encoding, testing::Values("UTF-8", "ISO-8859-1"));

TEST_P(Encoding, EveryCodePointConvertsAsInPython) {
  const std::string utf8 =
      test::RunCommand(
          "python3 -c 'import sys; sys.stdout.buffer.write("
          "\"\".join(map(chr, [*range(0xD800), *range(0xE000, 0x110000)])).encode())'")
          .output;
  std::wstring wide;
  for (wchar_t code = 0; code < 0x110000; code = code == 0xD7FF ? 0xE000 : code + 1) wide += code;
  EXPECT_TRUE(utf::IsValidUTF8(utf8));

  VEKUnicodeString from_wide;
  ASSERT_EQ(from_wide.BuildFromWChar(wide.data(), wide.size()), 1);
  EXPECT_TRUE(from_wide.ToUTF8() == utf8);
  const auto from_utf8 = VEKUnicodeString::FromUTF8(utf8);
  std::wstring back(from_utf8.ConvertToWChar(nullptr), L'x');
  back.resize(from_utf8.ConvertToWChar(back.data()));
  EXPECT_TRUE(back == wide);
}

TEST_P(Encoding, MalformedUTF8NeverHidesOrInventsACharacter) {
  const struct {
    std::string_view bytes;
    std::u16string_view units;
  } cases[] = {{"\xC0\xAFxyz", u"\u00C0\u00AFxyz"},
               {"\xC0\x80", u""},
               {"\xE0\x80\xAFxyz", u"\u00E0\x80\u00AFxyz"},
               {"\xE9/xy", u"é/xy"},
               {"\xF4\x90\x80\x80xyz", u"\xF4\x90\x80\x80xyz"},
               {"\xF8\x88\x80\x80xyz", u"\xF8\x88\x80\x80xyz"},
               {"\xFFxyz", u"ÿxyz"},
               {"x\xFF", u"x"},
               {"x\xF0\x9F\x98", u"x"}};
  for (const auto& [bytes, units] : cases) {
    EXPECT_EQ(VEKUnicodeString::FromUTF8(bytes).AsUTF16(), units) << testing::PrintToString(bytes);
    EXPECT_FALSE(utf::IsValidUTF8(bytes));
  }
}

TEST_P(Encoding, AnUnpairedSurrogateStandsForItself) {
  const VEKUnicodeString text{u"\xD83D/\xDE00"};
  EXPECT_EQ(text.ToUTF8(), "\xED\xA0\xBD/\xED\xB8\x80");
  EXPECT_EQ(VEKUnicodeString::FromUTF8(text.ToUTF8()), text);
  EXPECT_EQ(text[0].GetCode(), 0xD83Du);
}

TEST_P(Encoding, WritesIntoTheCallersMemoryWithoutTerminating) {
  const auto text = VEKUnicodeString::FromUTF8("café");
  std::string bytes = "......";
  std::u16string units = u".....";
  std::size_t size = 0;
  text.ConvertToUTF8(bytes.data(), &size);
  EXPECT_EQ(bytes, "café.");
  EXPECT_EQ(size, 5u);
  text.ConvertToUCChar(units.data(), &size);
  EXPECT_EQ(units, u"café.");
  EXPECT_EQ(size, 4u);

  for (const auto& [sample, hint] : {std::pair{"", 0u}, {"café", 7u}, {"12345678", 8u}}) {
    VEKUnicodeString::FromUTF8(sample).ConvertToUTF8(nullptr, &size);
    EXPECT_EQ(size, hint);
  }
  EXPECT_EQ(VEKUnicodeString{"12345"}.ConvertToUCChar(nullptr, &size), 16u);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(VEKUnicodeString{"abc"}.ConvertToWChar(nullptr), 4u);
}

TEST_P(Encoding, ConversionBuffersHoldShortAndLongTexts) {
  for (const std::size_t length : {0, 7, 8, 16, 100}) {
    const VEKUnicodeString text{VEKUnicodeChar{0xE9u}, length};
    std::string utf8;
    for (std::size_t i = 0; i < length; ++i) utf8 += "é";
    ConversionBuffer<char> narrow;
    ConversionBuffer<wchar_t> wide;
    const char* bytes = nullptr;
    std::size_t size = 0;
    ZORSysStringToUTF8Buffer(&bytes, &size, text, narrow);
    EXPECT_EQ(bytes, utf8);
    EXPECT_EQ(size, utf8.size());
    EXPECT_EQ(ZORSysMultiByteToUTF8Buffer(text, text.GetLengthInByte(), narrow, &size), utf8);
    EXPECT_EQ(ZORSysMultiByteToWCharBuffer(text, text.GetLengthInByte(), wide, &size),
              std::wstring(length, L'é'));
  }
}

TEST(WideBlock, KeepsSurrogatesApart) {
  int* block = nullptr;
  VEKUnicodeString{u"a😀"}.ConvertToWCharBlock(&block);
  EXPECT_THAT(std::vector(block - 1, block + 4), testing::ElementsAre(12, 'a', 0xD83D, 0xDE00, 0));
  VEKUnicodeString text;
  EXPECT_EQ(text.BuildFromWCharBlock(reinterpret_cast<unsigned*>(block)), 0);
  EXPECT_EQ(text.AsUTF16(), u"a😀");
  std::free(block - 1);
}

TEST(StepNotation, IsReadAndWritten) {
  const struct {
    const char* notation;
    int result;
    std::u16string_view text;
    bool is_written_so;
  } cases[] = {{"\"\"", 0, u"", true},
               {"\"caf\xE9\"", 0, u"café", true},
               {R"(\X2\00E90100)", 0, u"éĀ", true},
               {R"(\X4\000000E9ab)", 0, u"é", false},
               {R"(\X2\00E9\X0\)", -1, u"", false},
               {R"(\X2\00)", -1, u"before", false},
               {"\"", -1, u"before", false}};
  for (const auto& [notation, result, expected, is_written_so] : cases) {
    VEKUnicodeString text{"before"};
    EXPECT_EQ(text.BuildFromSTEP(notation), result) << notation;
    EXPECT_EQ(text.AsUTF16(), expected) << notation;
    std::vector<char> written(4 * text.GetLengthInChar() + 5, 'x');
    text.ConvertToSTEP(written.data());
    EXPECT_EQ(std::string_view{written.data()} == notation, is_written_so) << notation;
  }
}

TEST(Base64, AgreesWithTheBase64Program) {
  const test::TempDir folder;
  for (const std::size_t size : {0, 1, 2, 3, 256}) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(255 - i);
    test::WriteFile(folder / "bytes", bytes);
    char* text = nullptr;
    ASSERT_EQ(ZORSysBase64Encode(bytes.data(), size, &text), kOk);
    const std::unique_ptr<char[]> text_owner{text};
    EXPECT_EQ(text, test::RunCommand("base64 -w0 " + folder / "bytes").output);

    unsigned char* decoded = nullptr;
    int count = -1;
    ASSERT_EQ(ZORSysBase64Decode(text, &decoded, &count), kOk);
    const std::unique_ptr<unsigned char[]> decoded_owner{decoded};
    EXPECT_EQ(std::string(decoded, decoded + count), bytes);
  }
}

TEST(Base64, RefusesInvalidText) {
  for (const char* text : {"YQ=", "Y=Q=", "YW=I", "Y===", "====", "YQ==YQ==", "YW\xE9j", "YW j"}) {
    unsigned char stale = 0;
    unsigned char* bytes = &stale;
    std::size_t count = 1;
    EXPECT_EQ(ZORSysBase64Decode(text, &bytes, &count), kFail) << text;
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(count, 0u);
  }
}

}  // namespace
