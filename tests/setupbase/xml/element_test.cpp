#include "setupbase/xml/element.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace XML {
namespace {

using testing::ElementsAre;
using testing::Pair;

TEST(XmlElement, AttributesKeepTheirPlace) {
  Element element{"e"};
  element.SetAttribute("b", "1");
  element.SetAttribute("a", true);
  element.SetAttribute("empty", std::string{});
  element.SetAttribute("b", false);
  EXPECT_THAT(element.GetAttributes(),
              ElementsAre(Pair("b", "false"), Pair("a", "true"), Pair("empty", "")));
  EXPECT_EQ(element.GetAttributeValue("empty", "fallback"), "");
  EXPECT_EQ(element.GetAttributeValue("A", "fallback"), "fallback");

  EXPECT_TRUE(element.RemoveAttribute("b"));
  EXPECT_FALSE(element.RemoveAttribute("b"));
  EXPECT_FALSE(element.HasAttribute("b"));
  EXPECT_TRUE(element.HasAttribute("empty"));
}

TEST(XmlElement, JoinsItsOwnTextOnly) {
  Element element{"e"};
  const auto child = Element::Create("child");
  child->AddChild(Text::Create("inner"));
  element.AddChild(Text::Create("\r\n\t a "));
  element.AddChild(Comment::Create("note"));
  element.AddChild(child);
  element.AddChild(Text::Create(" b\f "));

  EXPECT_EQ(element.GetText(), "\r\n\t a  b\f ");
  EXPECT_EQ(element.GetTextTrim(), "ab\f");
  EXPECT_THAT(element.GetChildren(), ElementsAre(child));
}

TEST(XmlElement, RemovesElementsByNameAndNodesByIdentity) {
  Element element{"e"};
  const auto text = Text::Create("x");
  const auto second = Element::Create("x");
  const auto other = Element::Create("y");
  element.AddChild(text);
  element.AddChild(Element::Create("x"));
  element.AddChild(second);
  element.AddChild(other);

  EXPECT_TRUE(element.RemoveChild("x"));
  EXPECT_THAT(element.GetContent(), ElementsAre(text, second, other));
  element.AddChild(Element::Create("x"));
  EXPECT_TRUE(element.RemoveChildren("x"));
  EXPECT_FALSE(element.RemoveChildren("x"));
  EXPECT_FALSE(element.RemoveContent(Text::Create("x")));
  EXPECT_TRUE(element.RemoveContent(text));
  EXPECT_THAT(element.GetContent(), ElementsAre(other));
}

TEST(XmlElement, CloneSharesNothingAndMergesDuplicateAttributes) {
  Element source{"e", {{"x", "1"}, {"y", "2"}, {"x", "3"}}};
  const auto child = Element::Create("child");
  const auto text = Text::Create("before");
  child->AddChild(text);
  source.AddChild(child);

  const auto copy = source.CloneElement();
  text->SetText("after");
  EXPECT_EQ(copy->GetChildren().at(0)->GetText(), "before");
  EXPECT_THAT(copy->GetAttributes(), ElementsAre(Pair("x", "3"), Pair("y", "2")));
  EXPECT_EQ(source.GetAttributeValue("x"), "1");
}

}  // namespace
}  // namespace XML
