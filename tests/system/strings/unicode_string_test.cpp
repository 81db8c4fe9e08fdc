#include "system/strings/unicode_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "system/containers/string_vector.h"
#include "system/strings/string_list.h"
#include "system/strings/token.h"
#include "system/strings/ts_unicode_string.h"
#include "tests/system/nls/language_setup.h"

namespace {

using Texts = std::vector<std::string>;

constexpr auto kForward = VEKUnicodeString::kSearchForward;
constexpr auto kBackward = VEKUnicodeString::kSearchBackward;

class UnicodeString : public testing::Test {
  void SetUp() override { test::UseCodeSet("UTF-8"); }
};

// The same text held as multibyte text and as UTF-16.
std::vector<VEKUnicodeString> BothKinds(const char* text) {
  return {text, VEKUnicodeString::FromUTF16(VEKUnicodeString{text}.AsUTF16())};
}

int Position(std::size_t index) { return static_cast<int>(index); }

TEST_F(UnicodeString, RandomEditsMatchAModelAndSpareEarlierCopies) {
  std::mt19937 random{1};
  const auto below = [&](std::size_t limit) { return static_cast<int>(random() % limit); };
  VEKUnicodeString text, copy;
  std::u16string model, copy_model;
  for (int step = 0; step < 20'000; ++step) {
    std::u16string piece;
    for (int count = below(4); count > 0; --count) piece += u"abé€"[below(4)];
    VEKUnicodeString other = VEKUnicodeString::FromUTF16(piece);
    if (below(2)) other = other.ConvertToChar();
    const bool with_itself = below(10) == 0 && model.size() < 100;
    const VEKUnicodeString& operand = with_itself ? text : other;
    if (with_itself) piece = model;
    const int start = below(model.size() + 1);
    const int length = below(model.size() - start + 1);

    switch (below(8)) {
      case 0:
        text += operand;
        model += piece;
        break;
      case 1:
        text.Append(operand, operand);
        model += piece + piece;
        break;
      case 2:
        text.ReplaceSubString(start, length, operand);
        model.replace(start, length, piece);
        break;
      case 3:
        text = text.SubString(start, length) + operand;
        model = model.substr(start, length) + piece;
        break;
      case 4:
        text.Resize(start + 2, 'a');
        model.resize(start + 2, u'a');
        break;
      case 5:
        text.ReplaceAll(operand, "b");
        for (std::size_t at = 0; !piece.empty() && (at = model.find(piece, at)) != model.npos;)
          model.replace(at++, piece.size(), u"b");
        break;
      case 6:
        text = text.ConvertToChar();
        break;
      default:
        copy = text;
        copy_model = model;
    }
    const auto fresh = VEKUnicodeString::FromUTF16(model);
    ASSERT_EQ(text.ConvertToUCChar(), model) << step;
    ASSERT_STREQ(text.ConvertToChar(), fresh.ConvertToChar()) << step;
    ASSERT_EQ(text.ComputeHashKey(), fresh.ComputeHashKey()) << step;
    ASSERT_EQ(copy.AsUTF16(), copy_model) << step;
  }
}

TEST_F(UnicodeString, SearchesShortAndLongTextsInBothDirections) {
  std::mt19937 random{2};
  for (int round = 0; round < 2'000; ++round) {
    std::string text(200, 'a');
    for (int i = 0; i < 8; ++i) text[random() % text.size()] = 'b';
    const std::string what = text.substr(random() % 100, 1 + random() % 70);
    const std::size_t start = random() % text.size();
    const VEKUnicodeString string{text.c_str()};
    ASSERT_EQ(string.SearchSubString(what.c_str(), Position(start)),
              Position(text.find(what, start)));
    ASSERT_EQ(string.SearchSubString(what.c_str(), Position(start), kBackward),
              Position(text.substr(0, text.size() - start).rfind(what)));
  }
  EXPECT_EQ(VEKUnicodeString{"banana"}.SearchSubString("a", 1, kBackward), 3);
  EXPECT_EQ(VEKUnicodeString{"banana"}.SearchSubString(""), -1);
  EXPECT_EQ(VEKUnicodeString{"banana"}.SearchSubString("a", -1), -1);
  EXPECT_TRUE(VEKUnicodeString{"é/x"}.IsSubStringAt(1, "/x"));
  EXPECT_FALSE(VEKUnicodeString{"é/x"}.IsSubStringAt(4, ""));
}

TEST_F(UnicodeString, ARangeOutsideTheTextDoesNothing) {
  for (const auto& [start, length] : {std::pair{-1, 2}, {1, -1}, {2, 3}, {5, 0}, {2, INT_MAX}}) {
    VEKUnicodeString text{"abcd"};
    EXPECT_EQ(text.SubString(start, length), "");
    text.ReplaceSubString(start, length, "x");
    EXPECT_EQ(text, "abcd");
  }
  EXPECT_EQ(VEKUnicodeString{"abcd"}[4].GetCode(), 0u);
}

TEST_F(UnicodeString, ComparesWhicheverKindItHolds) {
  const struct {
    const char* left;
    const char* right;
    int likeness;
    int order;
  } cases[] = {{"", "", 2, 0},         {"é😀", "é😀", 2, 0}, {"Abc", "abc", 1, -1}, {"é", "É", 1, 1},
               {"abc", "abcd", 0, -1}, {"z", "é", 0, -1},  {"", "a", 0, -1}};
  for (const auto& [left_text, right_text, likeness, order] : cases) {
    SCOPED_TRACE(left_text);
    for (const VEKUnicodeString& left : BothKinds(left_text)) {
      EXPECT_EQ(left == right_text, order == 0);
      for (const VEKUnicodeString& right : BothKinds(right_text)) {
        EXPECT_EQ(left.Compare(right), likeness);
        EXPECT_EQ(left <=> right, order <=> 0);
        EXPECT_EQ(left == right, order == 0);
      }
    }
  }
}

TEST_F(UnicodeString, ChangesCaseAlsoWhenTheSizeChanges) {
  for (VEKUnicodeString text : BothKinds("aéɐß𐐨z")) {
    EXPECT_EQ(text.ToUpper().ToUTF8(), "AÉⱯß𐐀Z");
    EXPECT_EQ(text.ToLower().ToUTF8(), "aéɐß𐐨z");
  }
}

TEST_F(UnicodeString, KeepsBytesThatTheCodePageCannotHandle) {
  EXPECT_EQ(VEKUnicodeString{"a\xE9"}.Compare("a\xE8"), 0);
  EXPECT_EQ(VEKUnicodeString{"a\xE9"}.Compare("Aé"), 0);
  EXPECT_EQ(VEKUnicodeString{"a\xE9"}.Compare("A\xE9"), 1);
  EXPECT_STREQ(VEKUnicodeString{"a\xE9z"}.ToUpper(), "A\xE9Z");

  test::UseCodeSet("ISO-8859-1");  // It has no capital for y with diaeresis.
  EXPECT_STREQ(VEKUnicodeString{"\xE9\xFF"}.ToUpper(), "\xC9\xFF");
  EXPECT_FALSE(VEKUnicodeString{u"€"} == "?");
}

TEST_F(UnicodeString, StripsAndFillsWholeCharacters) {
  const VEKUnicodeChar smile{"😀"};
  const struct {
    const char* text;
    VEKStripMode mode;
    VEKUnicodeChar character;
    const char* stripped;
  } cases[] = {
      {"  a b ", kStripLeading, ' ', "a b "}, {"  a b ", kStripTrailing, ' ', "  a b"},
      {"    ", kStripBoth, ' ', ""},          {"banana", kStripAll, 'a', "bnn"},
      {"😀a😀😀", kStripBoth, smile, "a"},       {"😀", kStripAll, VEKUnicodeChar{0xDE00u}, "😀"}};
  for (const auto& [text, mode, character, stripped] : cases) {
    for (const VEKUnicodeString& string : BothKinds(text))
      EXPECT_EQ(string.Strip(mode, character), stripped);
  }

  VEKUnicodeString text{"ab"};
  text.Resize(5, smile);
  text.Resize(1, ' ', /*truncate=*/0);
  EXPECT_EQ(text.Append(smile), "ab😀😀");
  EXPECT_EQ(text[2], smile);
  EXPECT_EQ((VEKUnicodeString{VEKUnicodeString{"aé"}, 3}), "aéaéaé");
}

// The bytes are python's encodings: in EUC-JP 本日 is CB DC C6 FC, its middle the character 榮
// and 月 B7 EE; in Shift-JIS ソ is 83 5C, and 5C also the backslash.
TEST_F(UnicodeString, EditsWholeCharactersInADoubleByteCodePage) {
  const struct {
    const char* code_set;
    const char* text;
    const char* what;
    const char* replacement;
    const char* replaced;
  } replacements[] = {{"EUC-JP", "\xCB\xDC\xC6\xFC", "\xDC\xC6", "x", "\xCB\xDC\xC6\xFC"},
                      {"EUC-JP",
                       "\xCB\xDC\xC6\xFC"
                       "a\xC6\xFC",
                       "\xC6\xFC", "\xB7\xEE",
                       "\xCB\xDC\xB7\xEE"
                       "a\xB7\xEE"},
                      {"SHIFT_JIS", "\x83\\\\a\\", "\\", "/", "\x83\\/a/"},
                      {"ISO-8859-1", "\xE9\\\\", "\\", "/", "\xE9//"}};
  for (const auto& [code_set, text, what, replacement, replaced] : replacements) {
    SCOPED_TRACE(text);
    test::UseCodeSet(code_set);
    VEKUnicodeString string{text};
    string.ReplaceAll(what, replacement);
    EXPECT_EQ(string.AsMultiByte(), replaced);
  }

  test::UseCodeSet("SHIFT_JIS");
  const struct {
    const char* text;
    VEKStripMode mode;
    const char* stripped;
  } strips[] = {{"\\\x83\\\\", kStripBoth, "\x83\\"},
                {"\x83\\", kStripTrailing, "\x83\\"},
                {"\\\x83\\a\\", kStripAll, "\x83\\a"},
                {"\\\\", kStripLeading, ""}};
  for (const auto& [text, mode, stripped] : strips) {
    SCOPED_TRACE(text);
    EXPECT_EQ(VEKUnicodeString{text}.Strip(mode, '\\').AsMultiByte(), stripped);
  }
}

TEST_F(UnicodeString, SplitsAlsoAnElementOfTheTargetVector) {
  const std::tuple<const char*, const char*, Texts> cases[] = {
      {"a,é,,c,", ",", {"a", "é", "", "c", ""}},
      {"a::b:c", "::", {"a", "b:c"}},
      {"a,b", "", {"a,b"}},
      {"", ",", {""}}};
  for (const auto& [text, separator, expected] : cases) {
    ZORVectorOfUnicodeString pieces;
    pieces.PushBack(text);
    pieces[0].Split(separator, pieces);
    Texts actual;
    for (const VEKUnicodeString& piece : pieces) actual.push_back(piece.ToUTF8());
    EXPECT_EQ(actual, expected);
  }
}

TEST_F(UnicodeString, HonoursQuotes) {
  for (const auto& [text, unquoted] :
       {std::pair{"'abc'", "abc"}, {"it''s 'x'", "it's x"}, {"'a' it's", "'a' it's"}})
    EXPECT_EQ(VEKUnicodeString{text}.Unquote(), unquoted);

  const struct {
    const char* text;
    int first;
    int last;
  } cases[] = {{"x x", 0, 2}, {"'x' 'x' x x 'x'", 8, 10}, {"'x'", -1, -1}, {"'a' 'x", -1, 5}};
  for (const auto& [text, first, last] : cases) {
    EXPECT_EQ(VEKUnicodeString{text}.SearchOutsideQuotes("x", kForward), first) << text;
    EXPECT_EQ(VEKUnicodeString{text}.SearchOutsideQuotes("x", kBackward), last) << text;
  }
}

TEST_F(UnicodeString, MatchesPatterns) {
  const struct {
    VEKUnicodeString text;
    VEKUnicodeString pattern;
    bool matches;
  } cases[] = {{"", "**", true},
               {"abc", "abc", true},
               {"abc", "Abc", false},
               {"abcbc", "a*bc", true},
               {"aba", "ab*ba", false},
               {"xabc", "a*", false},
               {"a*c", "a'*'*", true},
               {"abc", "a'*'*", false},
               {"it's", "it''*", true},
               {{'a', 5'000}, VEKUnicodeString{VEKUnicodeString{"*a"}, 50} + "*b", false}};
  for (const auto& [text, pattern, matches] : cases)
    EXPECT_EQ(text.MatchPattern(pattern, '*', '\''), matches) << pattern;
}

TEST_F(UnicodeString, PrintsAndScansNumbers) {
  VEKUnicodeString text;
  int small = 7;
  EXPECT_EQ(text.ConvertToNum(&small), -1);
  EXPECT_EQ(text.BuildFromNum(5'000'000'000L, "%d"), 10);
  long large = 0;
  EXPECT_EQ(text.ConvertToNum(&large, "%d"), 1);
  EXPECT_EQ(large, 5'000'000'000L);
  EXPECT_EQ(text.BuildFromNum(0, "%.0d"), 0);
  EXPECT_EQ(text, "5000000000");
  text.BuildFromNum(1, "%1000d");
  EXPECT_EQ(text.GetLengthInChar(), 1000);
}

TEST_F(UnicodeString, ReadsLines) {
  const std::string long_line = std::string(78, 'x') + "é" + std::string(78, 'y');
  std::istringstream stream{long_line + "\n\n a\n \n\t last"};
  VEKUnicodeString line;
  for (const std::string& expected : Texts{long_line, "", " a"}) {
    EXPECT_TRUE(line.ReadFromStream(stream));
    EXPECT_EQ(line.ToUTF8(), expected);
  }
  EXPECT_TRUE(line.ReadFromStream(stream, /*skip_white_space=*/1).eof());
  EXPECT_EQ(line, "last");
}

TEST_F(UnicodeString, TheRangeFlavourTakesStartAndEnd) {
  for (VEKSysTSUnicodeString text : BothKinds("abcdef")) {
    EXPECT_EQ(text.SubString(2, 4), "cd");
    EXPECT_EQ(text.SubString(4, 2), "");
    EXPECT_EQ(text.ReplaceSubString(5, 7, "x"), kFail);
    EXPECT_EQ(text.Insert(0, "xyz", 1, 1), kFail);
    EXPECT_EQ(text.ReplaceSubString(1, 5, "-"), kOk);
    EXPECT_EQ(text.Insert(3, text, 0, 2), kOk);
    EXPECT_EQ(text.Append("xyz", 1, 3), "a-fa-yz");
    EXPECT_EQ(text.ReplaceSubString("a", "é", 1), 3);
    EXPECT_EQ(text, "a-fé-yz");
    EXPECT_EQ(text.Set(nullptr), kOk);
    EXPECT_EQ(text.Set(""), kFail);
    EXPECT_TRUE(text.IsEmpty());
  }
}

TEST_F(UnicodeString, CharactersAreDecodedStrictly) {
  const struct {
    const char* bytes;
    int result;
    unsigned code;
  } cases[] = {{"😀x", 0, 0x1F600},   {"?", 0, '?'},    {"", 0, 0},
               {"\xC0\x80", 1, '?'}, {"\xE9", 1, '?'}, {"\xED\xA0\x80", 1, '?'},
               {nullptr, 1, '?'}};
  for (const auto& [bytes, result, code] : cases) {
    VEKUnicodeChar character{'x'};
    EXPECT_EQ(character.BuildFromMultiByte(bytes), result);
    EXPECT_EQ(character.GetCode(), code);
  }

  test::UseCodeSet("ISO-8859-1");
  VEKUnicodeChar character{'\xE9'};
  character.ToUpper();
  EXPECT_STREQ(character.GetMultiByte(), "\xC9");
}

TEST(Token, SkipsOrKeepsEmptyTokens) {
  const std::tuple<const char*, int, Texts> cases[] = {
      {",a,;b,", 0, {"a", "b"}}, {",a,;b,", 1, {"a", "", "b", ""}}, {",,", 0, {}}, {"", 1, {}}};
  for (const auto& [text, mode, expected] : cases) {
    VEKToken tokenizer{text, mode};
    for (int pass = 0; pass < 2; ++pass, tokenizer.Reset()) {
      Texts tokens;
      for (unsigned char found = 1; found;)
        tokens.push_back(tokenizer.GetNextToken(",;", &found).ToUTF8());
      tokens.pop_back();
      EXPECT_EQ(tokens, expected) << text << " in mode " << mode;
    }
  }
}

TEST(StringList, CountsFromOne) {
  VEKListValVEKUnicodeString list;
  list.Append("only");
  EXPECT_EQ(list[1], "only");
  EXPECT_THROW(list[0], std::out_of_range);
}

}  // namespace
