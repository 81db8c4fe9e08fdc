#include "system/strings/ascii_string.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/system/nls/language_setup.h"

namespace {

TEST(AsciiString, RefusesWhatIsNotPrintable) {
  const struct {
    const char* code_set;
    int check;
    const char* text;
    bool kept;
  } cases[] = {{"ISO-8859-1", 1, "a\t\r\n~", true},
               {"ISO-8859-1", 1, "a\x7F", false},
               {"ISO-8859-1", 0, "a\xE9", true},
               {"UTF-8", 1, "é\x7F", true},
               {"UTF-8", 1, "a\x01", false}};
  for (const auto& [code_set, check, text, kept] : cases) {
    test::UseCodeSet(code_set);
    ZORSysStringModuleStart(check);
    testing::internal::CaptureStdout();
    EXPECT_EQ(VEKString{text}, kept ? text : "");
    EXPECT_EQ(VEKString{"x"}.Append(text) == "x", !kept);
    EXPECT_EQ(testing::internal::GetCapturedStdout().empty(), kept);
  }
}

TEST(AsciiString, WarnsWhenNarrowingLosesTheText) {
  test::UseCodeSet("ISO-8859-1");
  ZORSysStringModuleStart(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(VEKString{VEKUnicodeString{u"abc"}}, "abc");
  EXPECT_EQ(VEKString{VEKUnicodeString{u"é"}}, "");
  EXPECT_EQ(
      testing::internal::GetCapturedStdout(),
      "***************************************************************\n"
      "* [VEKString] Risk of data corruption detected:               *\n"
      "* Non-ASCII Unicode data is being converted to MBCS (char *). *\n"
      "* STACK TRACE:                                                *\n"
      "***************************************************************\n"
      "*************************************************************************************\n"
      "* [VEKString][Warning] The code '233' does not map to a printable US ASCII character. *\n"
      "* String: \"\xE9\".\n"
      "* STACK TRACE:                                                                      *\n"
      "*************************************************************************************\n");
}

TEST(AsciiString, WritableTextIsPrivateAndUnchecked) {
  VEKString original{"ab"};
  original += '\x01';
  VEKString copy = original;
  copy.GetWritableText()[0] = 'x';
  EXPECT_EQ(copy, "xb\x01");
  EXPECT_EQ(original, "ab\x01");
}

TEST(AsciiString, Compares) {
  const VEKString key{"Key"};
  EXPECT_EQ(key.Compare("Key"), 1);
  EXPECT_EQ(key.Compare("KEY"), 2);
  EXPECT_EQ(key.Compare("Keys"), 0);
  EXPECT_TRUE(key < "key");
  EXPECT_TRUE(VEKString{} == nullptr);
  EXPECT_TRUE(VEKChar{'\xE9'} < VEKChar{'A'});
  EXPECT_EQ(VEKString{"abcdef"}.ComputeHashKey(), 0x64636261u ^ 0x6665u);
}

TEST(AsciiString, Edits) {
  VEKString text = "a" + VEKString{"b"} * 2;
  text += -5;
  text += text;
  EXPECT_EQ(text, "abb-5abb-5");
  EXPECT_EQ(text.SubString(3, 2), "-5");
  EXPECT_EQ(text.SubString(3, std::size_t{0} - 2), text);
  EXPECT_EQ(text.ReplaceSubString("-5", "+"), 3);
  text.ReplaceSubString(0, 3, "x", 2);
  text.Remove(7, 2);
  text.Resize(2, ' ', /*truncate=*/0);
  EXPECT_EQ(text, "x +abb-5");
  text.Resize(10, 'x');
  EXPECT_EQ(text.Strip('x'), " +abb-5xx");
  EXPECT_EQ(text.SearchSubString("", 10), 10);
  EXPECT_EQ(text.SearchSubString("", 11), -1);
}

TEST(AsciiString, StripsWholeCharactersInADoubleByteCodePage) {
  test::UseCodeSet("SHIFT_JIS");
  ZORSysStringModuleStart(0);
  // ソ is 83 5C in Shift-JIS, and 5C also the backslash.
  EXPECT_EQ(VEKString{"\\\x83\\\\"}.Strip(kStripBoth, '\\'), "\x83\\");
  test::UseCodeSet("ISO-8859-1");
  EXPECT_EQ(VEKString{"\\\x83\\\\"}.Strip(kStripBoth, '\\'), "\x83");
  ZORSysStringModuleStart(1);
}

TEST(AsciiString, AnEmptyLineFailsTheStream) {
  std::istringstream stream{"key\n\nnext"};
  VEKString line;
  EXPECT_TRUE(line.ReadFromStream(stream));
  EXPECT_EQ(line, "key");
  EXPECT_FALSE(line.ReadFromStream(stream));
  stream.clear();
  EXPECT_EQ(stream.peek(), '\n');
}

}  // namespace
