#include "system/containers/hash_table.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "system/containers/simple_hash_table.h"

namespace {

int NumberAt(void* item) { return *static_cast<int*>(item); }

// Ten numbers share each hash.
VEKSysSimpleHashTable NumberTable() {
  return {0, [](void* item) -> unsigned { return NumberAt(item) / 10; },
          [](void* stored, void* probe) -> int { return NumberAt(stored) == NumberAt(probe); }};
}

TEST(SimpleHashTable, MatchesAModelWhileGrowingAndShrinking) {
  std::vector<int> numbers(300);
  std::iota(numbers.begin(), numbers.end(), 0);
  VEKSysSimpleHashTable table = NumberTable();
  std::vector<void*> model;
  std::mt19937 random;
  for (int step = 0; step < 4000; ++step) {
    int key = random() % numbers.size();
    void* const item = &numbers[key];
    const auto place = std::ranges::find(model, item);
    const bool stored = place != model.end();
    ASSERT_EQ(table.Locate(&key), stored ? item : nullptr);

    const bool filling = step / 1000 % 2 == 0;
    if (filling) {
      ASSERT_EQ(table.Insert(item), stored ? 0 : 1);
      ASSERT_EQ(table.InsertAndReturn(&key), item);
      if (!stored) model.push_back(item);
    } else {
      ASSERT_EQ(table.Remove(&key), stored ? item : nullptr);
      if (stored) {
        *place = model.back();
        model.pop_back();
      }
    }
    if (step % 333 == 0) table.Rehash(1);

    std::vector<void*> walked;
    for (void* next = nullptr; (next = table.Next(next));) walked.push_back(next);
    ASSERT_EQ(walked, model) << "step " << step;
  }
}

TEST(SimpleHashTable, WalksTheItemsOfOneHash) {
  int numbers[] = {12, 120, 17};  // The hashes 1 and 12 share one of the eleven buckets.
  VEKSysSimpleHashTable table = NumberTable();
  for (int& number : numbers) table.Insert(&number);
  EXPECT_EQ(table.KeyLocate(12), &numbers[1]);
  EXPECT_EQ(table.KeyLocate(1), &numbers[0]);
  EXPECT_EQ(table.NextWithSameKey(&numbers[0]), &numbers[2]);
  EXPECT_EQ(table.NextWithSameKey(&numbers[2]), nullptr);
  table.RemoveAll();
  EXPECT_TRUE(!table.KeyLocate(1) && !table.Get(0));
}

class TextTable : public ZORSysHashTable {
 public:
  using ZORSysHashTable::ZORSysHashTable;
  ~TextTable() override { Erase(); }

  const char* Text(const char* key) { return static_cast<const char*>(Get(key)); }

 private:
  void* ChildCopyItem(const void* value) const override {
    return value ? strdup(static_cast<const char*>(value)) : nullptr;
  }
  void ChildDeleteItem(void* value) const override { std::free(value); }
  int ChildCompareItem(const void*, const void*) const override { return 0; }
};

TEST(HashTable, StoresCopiesAlsoOfItsOwnValues) {
  TextTable table{8192, 1};
  EXPECT_EQ(table.GetHashSlotIndex("\xE9"), (5381 * 33 - 23) % 8192);
  EXPECT_EQ(table.Replace("key", "value"), -1);
  EXPECT_EQ(table.Add("key", nullptr), -1);
  EXPECT_EQ(table.Add("key", "a value"), 0);
  EXPECT_EQ(table.Add("key", table.Text("key")), 0);
  EXPECT_EQ(table.Replace("key", table.Text("key") + 2), 0);
  EXPECT_STREQ(table.Text("key"), "value");
  table.Erase();
  EXPECT_EQ(table.Add("key", "value"), -1);
}

TEST(HashTable, WithoutCollisionsAcceptsOnlyANewHead) {
  TextTable table{1, 0};
  EXPECT_EQ(table.Add("b", "1"), 0);
  EXPECT_EQ(table.Add("c", "2"), -1);
  EXPECT_EQ(table.Add("a", "3"), 0);
}

TEST(HashTable, ReportsSharedBuckets) {
  testing::internal::CaptureStdout();
  TextTable table{1, 1};
  for (const char* key : {"a", "c", "b"}) table.Add(key, key);
  EXPECT_STREQ(table.Text("b"), "b");
  EXPECT_EQ(table.Remove("c"), 0);
  EXPECT_EQ(table.Remove("c"), -1);
  table.Erase();
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::MatchesRegex("[a-z_.]+\\([ 0-9]{8}\\) : Collision @ 0 \\('a' <--> 'c'\\)\n"
                                    "[^\n]*Collision @ 0 \\('a' <--> 'b'\\)\n"
                                    "[^\n]*Duplicated pair 'a' == '0x[0-9a-f]+'\n"
                                    "[^\n]*Duplicated pair 'c' == '0x[0-9a-f]+'\n"
                                    "[^\n]*!! Collision slot for key 'a' !!\n"));
}

}  // namespace
