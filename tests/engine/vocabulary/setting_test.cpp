#include "engine/vocabulary/setting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_support.h"

namespace {

ZORInsVariableSetting Read(const std::string& xml) {
  return ZORInsVariableSetting::ReadSetElement(*test::ParseElement(xml), R"(CODE\a\b)");
}

TEST(Setting, ReadsEveryFormOfElement) {
  const struct {
    const char* xml;
    const char* reference;
    const char* value;
    bool fixed;
  } cases[] = {{"<Fix name='A' value='x'/>", "A", "(none)", true},
               {"<SetText name='A' fixed='True'/>", "A", "", false},
               {"<SetJava name='JRE' value='/j' fixed='true'/>", "Java@jre", "/j", true},
               {"<SetJava name='jre' value='/j'/>", "Java@jdk", "/j", false},
               {"<SetRadioButton group='G' name='I' value='false'/>", "G.I", "true", false},
               {"<SetCheckBoxItem group='G' name='I' value='false'/>", "G.I", "false", false},
               {"<SetComponent name='P' value='true'/>", "SelectProduct.P", "true", false}};
  for (const auto& [xml, reference, value, fixed] : cases) {
    const ZORInsVariableSetting setting = Read(xml);
    EXPECT_EQ(setting.GetReference(), reference) << xml;
    EXPECT_EQ(setting.HasValue() ? setting.GetValue() : "(none)", value) << xml;
    EXPECT_EQ(setting.IsFixed(), fixed) << xml;
  }
  EXPECT_EQ(Read("<SetComponent instMode='upgrade'/>").GetModes(),
            ZORInsVariableSetting::Modes::kUpgrade);
  EXPECT_THROW(Read("<Set name='A'/>"), ZORInsError::Exception);
}

TEST(Setting, RecordsOnlyWhatItHas) {
  using Attributes = std::vector<XML::Element::Attribute>;
  EXPECT_EQ(Read("<Fix name='A'/>").ToXML()->GetAttributes(),
            (Attributes{{"name", "A"}, {"fromFeature", R"(CODE\a\b)"}}));

  ZORInsVariableSetting item{Read("<SetCheckBoxItem group='G' name='I'/>"), "X OR Y"};
  item.SetSetBy(ZORInsVariableSetting::SetBy::kUser);
  EXPECT_EQ(item.GetKey(), R"(CODE\a\G\I)");
  EXPECT_EQ(item.ToXML()->GetAttributes(), (Attributes{{"name", "G"},
                                                       {"fromFeature", R"(CODE\a\b)"},
                                                       {"value", ""},
                                                       {"item", "I"},
                                                       {"setBy", "user"},
                                                       {"condition", "X OR Y"}}));
}

}  // namespace
