#include "engine/vocabulary/condition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "tests/engine/engine_support.h"

namespace {

constexpr char kRootContent[] = R"xml(
  <Variables>
    <Boolean name="T" value="true" fixed="true"/>
    <Boolean name="F" fixed="true"/>
    <Boolean name="U" value="true"/>
    <Boolean name="ORDER" value="true" fixed="true"/>
    <Text name="Dir" value="^p(tmp)/a b" fixed="true"/>
    <Text name="Early" value="^e(U)" fixed="true"/>
    <Password name="Odd" value="^p(hunter2)" fixed="true"/>
    <Password name="Caret" value="^^" fixed="true"/>
    <CheckBoxes name="Boxes">
      <CheckBoxItem name="on" value="true"/><CheckBoxItem name="off"/>
    </CheckBoxes>
    <Fix name="Boxes"/>
    <CheckBoxes name="Open">
      <CheckBoxItem name="set" fixed="true"/><CheckBoxItem name="free"/>
    </CheckBoxes>
  </Variables>
  <Actions>
    <CheckAdminAction id="Now"/>
    <CheckAdminAction id="Never" whenFirstInstall="never"/>
  </Actions>)xml";

bool Holds(const std::string& expression) {
  return ZORInsCondition{expression, test::kRootFeature}.Evaluate(
      *ZORInsDB::GetInstance()->GetMedia());
}

// An undecided expression is false, and so is its negation.
std::string TruthOf(const std::string& expression) {
  if (Holds(expression)) return "true";
  return Holds("!(" + expression + ")") ? "false" : "undecided";
}

TEST(Condition, EvaluatesWithThreeTruthValues) {
  test::StartRun(kRootContent);
  setenv("PELLUM_MODE", "test", 1);
  const struct {
    const char* expression;
    const char* truth;
  } cases[] = {{"", "true"},
               {" T ", "true"},
               {"F", "false"},
               {"U", "undecided"},
               {"Missing", "undecided"},
               {"U OR T", "true"},
               {"F OR U", "undecided"},
               {"U AND F", "false"},
               {"T AND U", "undecided"},
               {"F AND F OR T", "true"},
               {"T OR F AND F", "true"},
               {"(T OR F) AND F", "false"},
               {"! F AND F", "false"},
               {"!!T", "true"},
               {"! 'a' == 'b'", "true"},
               {"ORDER AND T", "true"},
               {R"("it's"!='IT')", "true"},
               {"'01' == '1'", "false"},
               {"T == U", "undecided"},
               {"Dir=='/tmp/a b'", "true"},
               {"RAW:Dir == '^p(tmp)/a b'", "true"},
               {"Early == 'true'", "undecided"},
               {"Odd == ''", "undecided"},
               {"Caret == '^'", "true"},
               {"RAW:Missing != ''", "undecided"},
               {"ENV:PELLUM_MODE=='test'", "true"},
               {"ENV:PELLUM_UNSET == ''", "true"},
               {"Boxes.on", "true"},
               {"Boxes.off", "false"},
               {"Open.set", "undecided"},
               {"FIXED:F", "true"},
               {"FIXED:U", "false"},
               {"FIXED:Missing", "undecided"},
               {"FIXED:Open.set", "true"},
               {"FIXED:Open.free", "false"}};
  for (const auto& [expression, truth] : cases) EXPECT_EQ(TruthOf(expression), truth) << expression;
  for (const std::string& reason : test::TakeQueuedMessages()) {
    EXPECT_EQ(reason.find("hunter2"), std::string::npos) << reason;
  }
}

TEST(Condition, MayHoldUnlessItIsFalse) {
  const auto media = test::StartRun(kRootContent).GetMedia();
  const auto may_hold = [&](const char* expression) {
    return ZORInsCondition{expression, test::kRootFeature}.MayHold(*media);
  };
  for (const char* expression : {"", "T", "U", "! U", "F OR U", "Missing"}) {
    EXPECT_TRUE(may_hold(expression)) << expression;
  }
  for (const char* expression : {"F", "U AND F", "! T"}) {
    EXPECT_FALSE(may_hold(expression)) << expression;
  }
}

TEST(Condition, AsksWhetherActionsAreDone) {
  const auto media = test::StartRun(kRootContent).GetMedia();
  EXPECT_EQ(TruthOf("DONE:Now"), "false");
  for (const char* id : {"Now", "Never"}) {
    media->FindAction(id, test::kRootFeature)->SetDoneFlag(true, RunKind::kExecute);
  }
  EXPECT_EQ(TruthOf(R"(DONE:Now AND DONE:Now:root.media AND DONE:Now:CODE\test\root.media)"),
            "true");
  EXPECT_EQ(TruthOf("DONE:Now:elsewhere"), "undecided");
  EXPECT_EQ(TruthOf("DONENOW:Never"), "true");
  EXPECT_EQ(TruthOf("DONE:Never"), "false") << "only the records count for it";
}

struct Refusal {
  std::string expression;
  std::string reason;
};

void ExpectRefusal(const Refusal& refusal, const std::string& stage, ResultCode code,
                   auto attempt) {
  SCOPED_TRACE(refusal.expression);
  try {
    attempt();
    ADD_FAILURE() << "accepted";
  } catch (const ZORInsError::Exception& error) {
    EXPECT_EQ(error.what(), "Failed to " + stage + " expression: \"" + refusal.expression + "\".");
    EXPECT_EQ(error.GetCode(), code);
  }
  EXPECT_EQ(test::TakeQueuedMessages(), std::vector{refusal.reason});
}

TEST(Condition, RefusesWhatDoesNotParse) {
  const Refusal cases[] = {{"A = B", "A single = is not an operator. Compare with ==."},
                           {"A == 'open", "Unexpected end of expression."},
                           {"A == \"", "Unexpected end of expression."},
                           {"RAW:", "Unexpected end of expression."},
                           {"RAW: A", "Invalid RAW: expression. Variable name required."},
                           {"(DONENOW:)", "Invalid DONENOW: expression. Action Id required."},
                           {"(A OR B", "Missing right parenthesis."},
                           {"A AND(B)", "Missing left parenthesis."}};
  for (const Refusal& refusal : cases) {
    ExpectRefusal(refusal, "parse", 0x100012, [&] { ZORInsCondition{refusal.expression, ""}; });
  }
}

TEST(Condition, RefusesMissingAndMistypedOperands) {
  test::StartRun(kRootContent);
  const Refusal cases[] = {
      {" ", "Failed to evaluate the expression."},
      {"T OR", "Failed to evaluate the expression."},
      {"Dir", "Failed to evaluate the expression."},
      {"!", "Incorrect number of operands. One is required for !."},
      {"Dir ==", "Incorrect number of operands. Two are required for ==."},
      {"T OR Dir", "Invalid type of right-hand side operand for OR. Expecting a boolean value."},
      {"T == 'true'",
       "Invalid type of left-hand side operand for ==. Expecting a string literal or non-boolean "
       "variable."},
      {"Boxes", "Cannot get the value of a variable of type CheckBoxes."},
      {"RAW:T == ''", "Cannot use RAW: with a variable of type Boolean."}};
  for (const Refusal& refusal : cases) {
    ExpectRefusal(refusal, "evaluate", 0x100022, [&] { Holds(refusal.expression); });
  }
}

}  // namespace
