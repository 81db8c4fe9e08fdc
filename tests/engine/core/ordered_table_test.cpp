#include "engine/core/ordered_table.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

TEST(OrderedTable, KeepsTheFirstValueOfAKeyAndTheOrderOfArrival) {
  OrderedTable<int> table;
  int value = 0;
  for (const char* key : {"d", "b", "c", "a"}) table.Insert(key, ++value);
  EXPECT_FALSE(table.Insert("b", 9));

  table.Erase("d");
  table.Erase("unknown");
  table.EraseIf([](int held) { return held == 3; });
  table.Insert("d", 5);

  EXPECT_THAT(std::vector(table.begin(), table.end()), testing::ElementsAre(2, 4, 5));
  EXPECT_THAT(table.Find("b"), testing::Pointee(2));
  EXPECT_EQ(table.Find("c"), nullptr);
}

}  // namespace
