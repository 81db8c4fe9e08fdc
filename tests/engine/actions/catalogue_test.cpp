#include "engine/actions/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace {

bool Lists(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// What a row needs or restricts it must also read, or the check of a media would call the attribute
// ignored once it is given.
void ExpectReadsWhatItNeeds(const std::string& where, std::span<const std::string_view> attributes,
                            std::span<const std::string_view> required,
                            std::span<const AttributeValues> values,
                            std::span<const ChildElementClass> children) {
  for (const std::string_view name : required) {
    EXPECT_TRUE(Lists(attributes, name)) << where << " needs " << name;
  }
  for (const AttributeValues& allowed : values) {
    EXPECT_TRUE(Lists(attributes, allowed.attribute))
        << where << " restricts " << allowed.attribute;
  }
  for (const ChildElementClass& child : children) {
    ExpectReadsWhatItNeeds(where + " > " + std::string{child.tag}, child.attributes, child.required,
                           child.values, child.children);
  }
}

TEST(ActionCatalogue, ReadsEachAttributeThatItRequiresOrRestricts) {
  for (const auto rows : {FileActionClasses(), ConfigActionClasses(), SchemaActionClasses()}) {
    for (const ActionClass& row : rows) {
      ExpectReadsWhatItNeeds(std::string{row.tag}, row.attributes, row.required, row.values,
                             row.children);
      for (const std::string_view name : row.variables) {
        EXPECT_TRUE(Lists(row.attributes, name)) << row.tag << " names a variable by " << name;
      }
    }
  }
}

TEST(ActionCatalogue, AllowsTheWordsOrTheWholeNumbersOfAnAttribute) {
  const AttributeValues flag{"wait", kFlagWords};
  const AttributeValues number{"volume"};
  const struct {
    const AttributeValues& values;
    std::string_view text;
    bool allowed;
  } cases[] = {{flag, "true", true},   {flag, "false", true},         {flag, "", true},
               {flag, "True", false},  {flag, "yes", false},          {flag, " true", false},
               {number, "0", true},    {number, "12", true},          {number, "", true},
               {number, "20x", false}, {number, "-5", false},         {number, "+5", false},
               {number, " 5", false},  {number, "99999999999", false}};
  for (const auto& [values, text, allowed] : cases) {
    EXPECT_EQ(IsAllowedValue(values, text), allowed) << values.attribute << "=\"" << text << '"';
  }
}

}  // namespace
