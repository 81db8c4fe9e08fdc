#include "engine/core/passwords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The text given in two pieces cut at `cut`, or byte by byte when `cut` is none.
std::string Streamed(const PasswordMask& mask, const std::string& text, std::size_t cut) {
  PasswordMask::Stream stream{mask};
  std::string told;
  if (cut == std::string::npos) {
    for (const char byte : text) told += stream.Pass(std::string_view{&byte, 1});
  } else {
    told += stream.Pass(std::string_view{text}.substr(0, cut));
    told += stream.Pass(std::string_view{text}.substr(cut));
  }
  return told + stream.End();
}

TEST(PasswordMask, HidesEveryPasswordWhereverTheTextIsCut) {
  const struct {
    std::vector<std::string> passwords;
    std::string text, told;
  } cases[] = {
      {{"Mk7+Pa55word"}, "login Mk7+Pa55word\n", "login ******\n"},
      {{"secret"}, "secresecret secre", "secre****** secre"},
      {{"abc", "abcdef"}, "abcdef abc abcde", "****** ****** ******de"},
      {{"bc", "abcd"}, "abce", "a******e"},
      {{"aa"}, "aaaaa", "************a"},
      {{"**"}, "a**b", "a******b"},
      {{"pw", "", "pw"}, "\0pw\r\n\xff"s, "\0******\r\n\xff"s},
      {{}, "nothing secret", "nothing secret"},
      {{""}, "nothing secret", "nothing secret"},
  };
  for (const auto& [passwords, text, told] : cases) {
    const PasswordMask mask{passwords};
    EXPECT_EQ(mask.Hide(text), told) << text;
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      EXPECT_EQ(Streamed(mask, text, cut), told) << text << " cut at " << cut;
    }
    EXPECT_EQ(Streamed(mask, text, std::string::npos), told) << text << " byte by byte";
  }
}

TEST(PasswordMask, HoldsBackOnlyAnEndThatCouldBeginAPassword) {
  const PasswordMask mask{{"secret"}};
  PasswordMask::Stream stream{mask};
  EXPECT_EQ(stream.Pass("said "), "said ");
  EXPECT_EQ(stream.Pass("sesecre"), "se");
  EXPECT_EQ(stream.Pass("secret!"), "secre******!");
  EXPECT_EQ(stream.Pass("xsecre"), "x");
  EXPECT_EQ(stream.End(), "secre");
  EXPECT_EQ(stream.Pass("cret"), "cret") << "A new text begins after the end.";
}

}  // namespace
