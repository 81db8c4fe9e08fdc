#include "engine/variables/user_intentions.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/msg_catalog.h"
#include "tests/engine/engine_support.h"
#include "tests/support/files.h"

namespace {

using enum ZORInsUserIntentions::ProtectedEntries;

class UserIntentions : public testing::Test {
 protected:
  std::string File(const std::string& content) {
    test::WriteFile(folder_ / "answers", content);
    return folder_ / "answers";
  }

  // A proposed value comes in brackets.
  std::string Answer(const std::string& key) const {
    if (!answers_.HasVariable(key)) return "(absent)";
    const ZORInsVariableSetting& answer = answers_.GetVariable(key);
    if (!answer.HasValue()) return "(no value)";
    return answer.IsFixed() ? answer.GetValue() : '[' + answer.GetValue() + ']';
  }

  static std::string FailureOf(auto read) {
    try {
      read();
      return "(accepted)";
    } catch (const ZORInsError::Exception& error) {
      return error.what();
    }
  }

  test::TempDir folder_;
  ZORInsUserIntentions answers_;
};

TEST_F(UserIntentions, TheFirstFixedAnswerOfATextFileWins) {
  answers_.Add("Given", "0", /*fixed=*/true);
  answers_.ReadTextFile(
      File("; comment\r\n\r\nGiven=1\r\nA=a=b\nG?*=true\nG.#=\n[DEFAULT]\nA=2\nB=1\nC=1\nC=2\n"
           "[FIXED]\nB=2\nD = x"));
  const struct {
    const char* key;
    const char* answer;
  } cases[] = {{"Given", "0"}, {"A", "a=b"},       {"B", "2"},     {"C", "[1]"},
               {"D ", " x"},   {"G._All", "true"}, {"G._None", ""}};
  for (const auto& [key, answer] : cases) EXPECT_EQ(Answer(key), answer) << key;
  EXPECT_EQ(answers_.GetItem("G", "_All").GetItem(), "_All");
}

TEST_F(UserIntentions, TheMediaFormDisplacesNothing) {
  answers_.Add("A", "1", /*fixed=*/false);
  answers_.ReadXMLFile(File(R"(<Media>
      <V name="A"><Is value="2"/></V><V name="G?#"><Is value="true"/></V><V name="x.y"/>
    </Media>)"),
                       kRefuse);
  EXPECT_EQ(Answer("A"), "[1]");
  EXPECT_EQ(Answer("G._None"), "true");
  EXPECT_EQ(Answer("x.y"), "(no value)");
  EXPECT_FALSE(answers_.GetVariable("x.y").HasItem());
}

TEST_F(UserIntentions, TheEnginesOwnFormTakesTheEntriesForThisMedia) {
  test::StartRun("");
  answers_.Add("Proposed", "1", /*fixed=*/false);
  answers_.Add("Fixed", "1", /*fixed=*/true);
  const std::string file = File(R"(<UserIntentions>
      <SetVariableProtected name="Password" value="placeholder"/>
      <SetVariable name="Proposed" value="2"/><SetVariable name="Fixed" value="2"/>
      <SetVariable name="G" item="*" value="true" fromMedia="CODE\test\root.media"/>
      <SetVariable name="Foreign" fromMedia="other"/><SetVariable name="Foreign" itId="other"/>
    </UserIntentions>)");
  EXPECT_EQ(FailureOf([&] { answers_.ReadXMLFile(file, kRefuse); }),
            EngineMessage("Install.EditUserInt"));

  answers_.ReadRecoveryFile(file);
  EXPECT_EQ(Answer("Proposed"), "2");
  EXPECT_EQ(Answer("Fixed"), "1");
  EXPECT_EQ(Answer("G.*"), "true");
  EXPECT_EQ(Answer("Foreign"), "(absent)");
  EXPECT_EQ(Answer("Password"), "(absent)");
  EXPECT_TRUE(answers_.IsRecovered(answers_.GetVariable("Proposed")));
  EXPECT_FALSE(answers_.IsRecovered(answers_.GetVariable("Fixed")));
}

TEST_F(UserIntentions, RefusesBadFiles) {
  EXPECT_EQ(FailureOf([&] { answers_.ReadTextFile(File("; first\n[fixed]\r\n")); }),
            EngineMessage("Install.BadSyntax", {"2", File("; first\n[fixed]\r\n")}));
  EXPECT_EQ(FailureOf([&] { answers_.ReadTextFile(folder_.path()); }),
            EngineMessage("Install.FailedParse", {folder_.path()}));

  const std::string unreadable = EngineMessage("Install.FailedParse", {File("")});
  const struct {
    const char* xml;
    std::string failure;
  } cases[] = {{"", unreadable},
               {"<Media><V", unreadable},
               {"<Other/>", EngineMessage("Install.BadXMLRoot", {"Other"})},
               {"<Media><SetVariableProtected/></Media>", EngineMessage("Install.EditUserInt")}};
  for (const auto& item : cases) {
    EXPECT_EQ(FailureOf([&] { answers_.ReadXMLFile(File(item.xml), kSkip); }), item.failure)
        << item.xml;
  }
}

}  // namespace
