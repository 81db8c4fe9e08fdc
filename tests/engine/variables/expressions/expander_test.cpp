#include "engine/variables/expressions/expander.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/variables/variable.h"
#include "tests/engine/engine_support.h"

namespace {

class Expander : public testing::Test {
 protected:
  Expander() {
    test::StartRun(R"xml(<Variables>
      <Boolean name="Flag" value="true" fixed="true"/>
      <Text name="Dir" value="^p(tmp)/x" fixed="true"/>
      <Text name="Open" value="^e(Dir)^e(Dir)"/>
      <Text name="Ping" value="^s[^x(Pong)]"/>
      <Text name="Pong" value="^x(Ping)"/>
      <Password name="Secret" value="a^b" fixed="true"/>
      <Password name="Odd" value="^p(hunter2)" fixed="true"/>
      <Text name="Copy" value="a^b" fixed="true"/>
      <CheckBoxes name="Boxes">
        <All checked="true"/>
        <CheckBoxItem name="a" value="true"/><CheckBoxItem name="b"/>
        <CheckBoxItem name="c" value="true"/>
      </CheckBoxes>
      <Fix name="Boxes"/>
    </Variables>)xml");
  }

  // The expansion, or the reason why there is none.
  static std::string Expand(const std::string& text, bool show_passwords = true) {
    try {
      return ZORInsStringExpander::Expand({show_passwords}, text, test::kRootFeature,
                                          *ZORInsDB::GetInstance()->GetMedia());
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  struct Case {
    const char* text;
    const char* expected;
  };
};

TEST_F(Expander, ReplacesEveryCall) {
  setenv("HOME", "/home/^me", 1);
  const Case cases[] = {{"", ""},
                        {"^^e(A)^^", "^e(A)^"},
                        {"<^e[Flag]^e{Flag}^e|Flag|>", "<truetruetrue>"},
                        {"^e(Dir) ^E(Dir)", "/tmp/x ^p(tmp)/x"},
                        {"^x(Open)", "/tmp/x/tmp/x"},
                        {"^X(Open)", "^e(Dir)^e(Dir)"},
                        {"^g(Boxes) ^G(Boxes)", "a,c a,b,c"},
                        {"^env(HOME)^v(PELLUM_UNSET)", "/home/^me"},
                        {"^p(CSIDL_APPDATA) ^p(CSIDL_FONTS)", "/home/^me /usr"},
                        {R"(^s[^e(Dir)\y] ^:(x;y))", "/tmp/x/y x:y"},
                        {"^@(^q(y)z)", "^q(yz)"},
                        {"^m[os^@(ds)]^it(id)", "linux"}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(Expand(text), expected) << text;
  EXPECT_EQ(Expand("^uuid()").size(), 36u);
  EXPECT_NE(Expand("^UUID()"), Expand("^UUID()"));
}

TEST_F(Expander, ShowsSecretsOnlyWhenAsked) {
  // Copy holds the password as a program's output or a file's content that an action read may.
  const std::string text = "^E(Secret) ^*[^e(Flag)] ^*(p^q) ^s[^X(Secret)] ^E(Copy) end";
  EXPECT_EQ(Expand(text), "a^b true p^q a^b a^b end");
  EXPECT_EQ(Expand(text, /*show_passwords=*/false), "****** ****** ****** ****** ****** end");
  EXPECT_TRUE(test::TakeQueuedMessages().empty());
}

TEST_F(Expander, SaysWhyItFails) {
  const Case cases[] = {
      {"a^", "Unexpected end of expression."},
      {"^e", "Unexpected end of expression."},
      {"^e(", "Unexpected end of expression."},
      {"^*(open", "No closing separator in expression."},
      {"^s(^e(Dir))", "No closing separator in expression."},
      {"ab^q(x)", "Unknown function starting at character 4"},
      {"^ux()", "Unknown function starting at character 2. Expecting '^uuid' function."},
      {"^x(Missing)", "Variable Missing does not exist."},
      {"^E(Open)", "Variable Open is not fixed yet."},
      {"^e(Boxes)", "Cannot expand variable Boxes because it is of type CheckBoxes."},
      {"^g(Flag)", "Variable Flag is not a group."},
      {"^p(TMP)", "Unknown value for '^p' function: TMP"},
      {"^x(Ping)", "Variable Ping refers to itself."},
      {"^e(Odd)", "Cannot expand the value of variable Odd."}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(Expand(text), expected) << text;
}

TEST_F(Expander, TakesWhatAVariableWillBeBeforeItIsFixed) {
  const ZORInsPendingValues pending = [](const ZORInsVariable& variable) {
    return std::optional<std::string>{"^e(Dir)/" + variable.GetName()};
  };
  ZORInsExpandOptions options{.show_passwords = true, .pending_values = &pending};
  const Case cases[] = {{"^e(Open) ^E(Open) ^x(Pong)", "/tmp/x/Open ^e(Dir)/Open /tmp/x/Pong"},
                        {"^e(Dir) ^g(Boxes) ^e(Flag)", "/tmp/x a,c true"}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ZORInsStringExpander::Expand(options, text, test::kRootFeature,
                                           *ZORInsDB::GetInstance()->GetMedia()),
              expected)
        << text;
  }
  const ZORInsPendingValues unknown = [](const ZORInsVariable&) -> std::optional<std::string> {
    return std::nullopt;
  };
  options.pending_values = &unknown;
  EXPECT_THROW(ZORInsStringExpander::Expand(options, "^e(Open)", test::kRootFeature,
                                            *ZORInsDB::GetInstance()->GetMedia()),
               std::runtime_error);
}

}  // namespace

TEST(ExpanderNames, ListsTheVariablesThatTheCallsRead) {
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {{"^e(A)/^E[B] ^x{C}^X(D)", {"A", "B", "C", "D"}},
               {"^g(G)^G(H)", {"G", "H"}},
               {"^s[^e(A)/x]^:{^x(B)}^*[^E(P)]^m[^e(L)]", {"A", "B", "P", "L"}},
               {"^^e(A) ^env(HOME) ^v(PATH) ^p(tmp) ^@(^e(X)) ^it(id) ^uuid()", {}}};
  for (const auto& [text, names] : cases) {
    EXPECT_EQ(ZORInsStringExpander::FindVariableNames(text), names) << text;
  }
  EXPECT_THROW(ZORInsStringExpander::FindVariableNames("^e(A"), std::runtime_error);
}
