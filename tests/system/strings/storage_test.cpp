#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "system/strings/storage/recycle_pool.h"
#include "system/strings/storage/string_buffer.h"
#include "system/strings/unicode_string.h"
#include "tests/system/nls/language_setup.h"

namespace {

TEST(StringBuffer, GetsTheRoomOfItsBlockAndCountsReferences) {
  VEKInterUnicodeString* buffer = VEKInterUnicodeString::CreateUnicode(10);
  EXPECT_EQ(buffer->capacity(), 11u);
  EXPECT_EQ(buffer->AddReference()->Release(), 1);
  EXPECT_EQ(buffer->Release(), 0);
  EXPECT_EQ(VEKInterUnicodeString::CreateChar(0)->Release(), -1);
}

TEST(StringBuffer, AnImpossibleSizeGivesTheEmptyString) {
  EXPECT_TRUE((VEKUnicodeString{VEKUnicodeString{"abcd"}, std::size_t{1} << 30}.IsEmpty()));
  EXPECT_TRUE((VEKUnicodeString{VEKUnicodeChar{0x1F600u}, (std::size_t{1} << 63) + 1}.IsEmpty()));
}

TEST(StringBuffer, GrowsGeometrically) {
  VEKUnicodeString text;
  int moves = 0;
  for (int i = 0; i < 100'000; ++i) {
    const VEKUC2Bytes* before = text.ConvertToUCChar();
    moves += text.Append('x').ConvertToUCChar() != before;
  }
  EXPECT_LT(moves, 40);
}

TEST(StringBuffer, HashesTheUTF16FormWhicheverItHolds) {
  test::UseCodeSet("UTF-8");
  EXPECT_EQ(VEKUnicodeString{"abc"}.ComputeHashKey(), 136518);
  EXPECT_EQ(VEKUnicodeString{u"abc"}.ComputeHashKey(), 136518);
  EXPECT_EQ(VEKUnicodeString{}.ComputeHashKey(), 0);
  // In Python: reduce(lambda h, unit: h * 37 + unit, units) & 0x7FFFFFFF
  EXPECT_EQ(VEKUnicodeString{"docs/é€😀.txt"}.ComputeHashKey(), 1346696104);
}

TEST(StringBuffer, IsSharedBetweenThreads) {
  test::UseCodeSet("ISO-8859-1");
  const std::vector<VEKUnicodeString> shared = [] {
    std::vector<VEKUnicodeString> strings(500);
    for (VEKUnicodeString& string : strings) string = "caf\xE9";
    return strings;
  }();
  const auto key = VEKUnicodeString{u"café"}.ComputeHashKey();
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (VEKUnicodeString copy : shared) {
        ASSERT_EQ(copy.ComputeHashKey(), key);
        ASSERT_EQ(copy.Append("s").ToUTF8(), "cafés");
      }
    });
  }
}

TEST(RecyclePool, KeepsABoundedNumberOfBlocks) {
  setenv("ZORStringRecyclePoolForceEnable", "1", 1);
  setenv("ReplayPurify", "1", 1);
  EXPECT_EQ(ZORSysStringRecyclePoolSetMode(1), kFalse);
  std::vector<void*> blocks(300);
  for (void*& block : blocks) block = recycle_pool::Allocate(48);
  for (void* block : blocks) recycle_pool::Release(block, 48);
  void* const recycled = recycle_pool::Allocate(41);
  EXPECT_EQ(recycled, blocks[255]);
  recycle_pool::Release(recycled, 41);
  EXPECT_EQ(ZORSysStringRecyclePoolSetMode(0), kOk);
  EXPECT_EQ(ZORSysStringRecyclePoolSetMode(0), kFalse);
}

TEST(RecyclePool, CanBeForbidden) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // The permission is read once per process.
  unsetenv("ZORStringRecyclePoolForceEnable");
  setenv("ReplayPurify", "1", 1);
  EXPECT_EXIT(std::exit(ZORSysStringRecyclePoolSetMode(1) != kAccessDenied),
              testing::ExitedWithCode(0), "");
}

}  // namespace
