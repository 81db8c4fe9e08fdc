// Entries beyond 31 bits and offsets beyond 32. They take about 10 GB of disk, 3 GB of memory and
// a few minutes, so they run only when PELLUM_LARGE_BUNDLES is set.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundles/bundle_handler.h"
#include "tests/bundles/bundle_fixture.h"

namespace {

constexpr std::uint64_t kChunk = 1 << 20;
constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// Bytes of an entry, made again piece by piece for the comparison, so that none is held whole.
// Pieces begin at multiples of 8.
struct LargeEntry {
  const char* name;
  std::uint64_t size;
  bool noise;  // Else one byte repeated, which compresses as far as a block allows.

  void Fill(std::uint64_t from, std::span<char> bytes) const {
    if (!noise) {
      std::ranges::fill(bytes, 'z');
      return;
    }
    for (std::uint64_t at = 0; at < bytes.size(); at += sizeof(std::uint64_t)) {
      std::uint64_t word = (from + at) * 0x9E3779B97F4A7C15;
      word ^= word >> 29;
      std::memcpy(bytes.data() + at, &word, std::min(sizeof word, bytes.size() - at));
    }
  }
};

// Above 2 GiB, so stored raw; together beyond 4 GiB.
constexpr LargeEntry kFirst{"a/first", 0x8000'1000, true};
constexpr LargeEntry kSecond{"second", 0x8000'2000, true};
// Below the limit of one LZ4 block.
constexpr LargeEntry kRun{"run.txt", 2'100'000'000, false};
constexpr LargeEntry kLast{"last", 3000, true};

class LargeEntries : public BundleTest {
 protected:
  void SetUp() override {
    if (std::getenv("PELLUM_LARGE_BUNDLES") == nullptr) GTEST_SKIP() << "PELLUM_LARGE_BUNDLES";
  }

  void Put(const LargeEntry& large) {
    void* entry = nullptr;
    ASSERT_EQ(Open(&entry, large.name, large.size), kOk);
    std::vector<char> chunk(kChunk);
    for (std::uint64_t done = 0; done < large.size; done += kChunk) {
      const std::span<char> piece{chunk.data(), std::min(kChunk, large.size - done)};
      large.Fill(done, piece);
      ASSERT_EQ(ZORSysRscBundleEntryWrite(entry, piece.data(), piece.size(), nullptr), kOk);
    }
    ASSERT_EQ(ZORSysRscBundleEntryClose(&entry), kOk);
  }

  // Every entry reads back whole, checksum included, and the entries fill the file without gaps.
  void ExpectHolds(const std::vector<LargeEntry>& entries) {
    ZORSysBundleHandlerImpl reader;
    ASSERT_EQ(reader.OpenBundle(bundle_), kOk);
    std::set<std::string> folders;
    std::uint64_t used = BundleHeader::kSize;
    std::vector<char> expected(kChunk);
    for (const LargeEntry& large : entries) {
      const EntryPath path = *ZORSysParseRelativePath(large.name);
      const ZORSysIndexEntry* entry = reader.FindResource(path);
      ASSERT_NE(entry, nullptr) << large.name;
      folders.insert(path.folder);
      EXPECT_EQ(entry->GetIsCompressed(), !large.noise) << large.name;
      used += entry->GetCompSize();
      ByteBuffer content;
      ASSERT_EQ(reader.GetContentForIndex(content, *entry), kOk) << large.name;
      ASSERT_EQ(content.size(), large.size) << large.name;
      for (std::uint64_t done = 0; done < large.size; done += kChunk) {
        const std::span<char> piece{expected.data(), std::min(kChunk, large.size - done)};
        large.Fill(done, piece);
        ASSERT_TRUE(std::string_view(piece.data(), piece.size()) ==
                    content.view().substr(done, piece.size()))
            << large.name << " at " << done;
      }
    }
    EXPECT_EQ(reader.GetNbFilesTot(), entries.size() + folders.size()) << "and list files";
    EXPECT_EQ(used, reader.GetListFileOffset()) << "gaps";
  }

  std::uint64_t ListFileOffset() const {
    ZORSysBundleHandlerImpl reader;
    return Succeeded(reader.OpenBundle(bundle_)) ? reader.GetListFileOffset() : 0;
  }
};

TEST_F(LargeEntries, AreStoredAndMovedWhole) {
  ASSERT_EQ(Initialize(/*new_bundle=*/true), kOk);
  for (const LargeEntry& large : {kFirst, kSecond, kRun, kLast})
    ASSERT_NO_FATAL_FAILURE(Put(large));
  ASSERT_EQ(Finalize(), kOk);
  ASSERT_NO_FATAL_FAILURE(ExpectHolds({kFirst, kSecond, kRun, kLast}));
  EXPECT_GT(ListFileOffset(), k4GiB);

  // Each entry waits for the memory of the one before, so the first lies first, and all that lies
  // behind it moves down by more than 2 GiB.
  ASSERT_EQ(Initialize(), kOk);
  ASSERT_EQ(ZORSysRscBundleEntryDelete(factory_, kFirst.name), kOk);
  ASSERT_EQ(Finalize(), kOk);
  ExpectHolds({kSecond, kRun, kLast});
}

}  // namespace
