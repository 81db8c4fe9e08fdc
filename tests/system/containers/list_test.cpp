#include "system/containers/list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

const char* Text(void* item) { return static_cast<const char*>(item); }

std::string Joined(ZORSysList& list) {
  std::string joined;
  void* item = list.GetFirst();
  for (auto left = list.Count(); left > 0; --left, item = list.GetNext()) joined += Text(item);
  return joined;
}

TEST(List, AddFollowsTheTypeAndTheRuleOnDuplicates) {
  const struct {
    ZORSysList::ZORSysListType type;
    bool allow_duplicates;
    const char* expected;
  } cases[] = {{ZORSysList::kUnsorted, true, "baca"},
               {ZORSysList::kLinked, false, "bac"},
               {ZORSysList::kSorted, true, "aabc"},
               {ZORSysList::kLinkedSorted, false, "abc"},
               {ZORSysList::kCircularSorted, false, "abc"}};
  for (const auto& [type, allow_duplicates, expected] : cases) {
    ZORSysListStr list{type, allow_duplicates};
    for (const char* text : {"b", "a", "c"}) EXPECT_STREQ(list.Add(text), text);
    EXPECT_EQ(list.Add("a") != nullptr, allow_duplicates);
    EXPECT_EQ(Joined(list), expected);
  }
}

TEST(List, TheCursorWrapsOnlyInACircularList) {
  ZORSysListStr circular{ZORSysList::kCircular}, plain;
  circular.Add("x");
  circular.Add("y");
  plain = circular;
  EXPECT_STREQ(Text(circular.GetLast()), "x");
  EXPECT_STREQ(Text(circular.GetPrevious()), "y");
  EXPECT_STREQ(Text(circular.GetNext()), "x");
  EXPECT_STREQ(Text(plain.GetLast()), "y");
  EXPECT_EQ(plain.GetNext(), nullptr);
  EXPECT_EQ(plain.GetPrevious(), nullptr);
}

TEST(List, RemovalsGiveTheNeighbourAndEndAWalkOnTheElement) {
  ZORSysListStr list;
  ZORSysList::Element* const c = list.addtail("c");
  ZORSysList::Element* const b = list.addbefore("b", c);
  list.addhead("a");
  list.addafter("e", list.addafter("d", c));
  EXPECT_EQ(Joined(list), "abcde");

  list.GetFirst();
  EXPECT_EQ(list.removehead(), b);
  EXPECT_EQ(list.GetNext(), nullptr);
  EXPECT_STREQ(Text(list.Remove("d")->item), "e");
  EXPECT_EQ(list.Remove("d"), nullptr);
  EXPECT_EQ(list.Remove(3UL), nullptr);
  EXPECT_EQ(list.Remove(2UL), c);
  EXPECT_EQ(Joined(list), "bc");
  list.Reset();
  EXPECT_TRUE(!list.Head() && !list.Tail() && !list.removetail());
}

TEST(List, ACopyOwnsItsStringsAndKeepsTheRules) {
  ZORSysListStr source{ZORSysList::kSorted, false};
  source.Add("b");
  ZORSysListStr copy{source};
  source.Reset();
  copy.copylist(copy);
  copy.Add("a");
  copy.Add("b");
  EXPECT_EQ(Joined(copy), "ab");
}

TEST(List, PointersSortDownwardsOnTheWholeAddress) {
  void* const low = reinterpret_cast<void*>(std::uintptr_t{1} << 32);
  void* const high = reinterpret_cast<void*>(std::uintptr_t{2} << 32);
  ZORSysListPtr list{ZORSysList::kSorted, false};
  list.AddPtr(low);
  EXPECT_EQ(list.AddPtr(high), high);
  EXPECT_EQ(list.Head(), high);
}

}  // namespace
