#include "platform/zip/volume_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using test::WriteFile;

constexpr std::size_t kBlock = 256 * 1024;

class VolumeIndex : public testing::Test {
 protected:
  void Make(const std::string& script) {
    WriteFile(dir_ / "make.py", "import sys, zipfile\npath = sys.argv[1]\n" + script);
    ASSERT_EQ(test::RunCommand("python3 " + dir_ / "make.py " + path_).exit_code, 0);
  }

  // The content, or nothing with the failure in `result`.
  static std::string Read(const ZipVolumeIndex& index, const std::string& name, HRESULT& result) {
    ZipEntryReader reader;
    std::string content;
    std::string block(kBlock, '\0');
    result = reader.Open(index, name);
    for (std::size_t count = kBlock; Succeeded(result) && count == kBlock;) {
      result = reader.Read(block, &count);
      content.append(block, 0, count);
    }
    return content;
  }

  test::TempDir dir_;
  const std::string path_ = dir_ / "volume.zip";
};

TEST_F(VolumeIndex, ReadsStoredAndDeflatedEntriesOnManyThreadsAtOnce) {
  Make(R"(
with zipfile.ZipFile(path, "w") as archive:
    for size in 0, 1, 262144, 600000:
        archive.writestr(f"s{size}", bytes(i % 251 for i in range(size)), zipfile.ZIP_STORED)
        archive.writestr(f"d{size}", bytes(i % 7 for i in range(size)), zipfile.ZIP_DEFLATED)
)");
  const auto index = ZipVolumeIndex::Open(path_);
  ASSERT_NE(index, nullptr);
  EXPECT_FALSE(index->Has("missing"));
  EXPECT_EQ(index->SizeOf("s0"), 0u);
  EXPECT_EQ(index->SizeOf("d600000"), 600000u);
  EXPECT_EQ(index->SizeOf("missing"), std::nullopt);
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (std::size_t thread = 0; thread < wrong.size(); ++thread) {
    threads.emplace_back([&, thread] {
      for (const std::size_t size : {0, 1, 262144, 600000}) {
        std::string stored, deflated;
        for (std::size_t i = 0; i < size; ++i) {
          stored += static_cast<char>(i % 251);
          deflated += static_cast<char>(i % 7);
        }
        HRESULT result = kOk;
        wrong[thread] += Read(*index, "s" + std::to_string(size), result) != stored;
        wrong[thread] += Failed(result);
        wrong[thread] += Read(*index, "d" + std::to_string(size), result) != deflated;
        wrong[thread] += Failed(result);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
  HRESULT result = kOk;
  Read(*index, "missing", result);
  EXPECT_EQ(result, kZipNotFound);
}

TEST_F(VolumeIndex, RefusesWhatItCannotReadAndSpotsDamage) {
  Make(R"(
with zipfile.ZipFile(path, "w") as archive:
    archive.comment = b"a comment"
    archive.writestr("entry", "content")
)");
  EXPECT_EQ(ZipVolumeIndex::Open(path_), nullptr);
  EXPECT_EQ(ZipVolumeIndex::Open(dir_ / "absent.zip"), nullptr);

  // The content's bytes flipped in place, and the local header's signature spoilt.
  Make(R"(
with zipfile.ZipFile(path, "w") as archive:
    archive.writestr("flipped", "content", zipfile.ZIP_STORED)
    archive.writestr("unsigned", "content", zipfile.ZIP_STORED)
whole = bytearray(open(path, "rb").read())
at = whole.index(b"content")
whole[at:at + 7] = b"CONTENT"
whole[whole.rindex(b"PK\3\4")] = ord("X")
open(path, "wb").write(whole)
)");
  const auto index = ZipVolumeIndex::Open(path_);
  ASSERT_NE(index, nullptr);
  for (const char* name : {"flipped", "unsigned"}) {
    HRESULT result = kOk;
    Read(*index, name, result);
    EXPECT_EQ(result, kZipCorrupt) << name;
  }
}

}  // namespace
