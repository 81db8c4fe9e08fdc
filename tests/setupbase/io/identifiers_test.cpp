#include <gmock/gmock.h>

#include <fstream>
#include <set>

#include "setupbase/io/sha256.h"
#include "setupbase/io/sha256_compress.h"
#include "setupbase/io/uuid.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace ZORInsHash {
namespace {

std::string VariedBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * i % 251);
  return bytes;
}

TEST(Sha256, AgreesWithSha256sum) {
  const test::TempDir folder;
  const std::string file = folder / "file";
  for (const std::size_t size : {0, 3, 55, 56, 63, 64, 65, 120, 65536, 200001}) {
    SCOPED_TRACE(size);
    test::WriteFile(file, VariedBytes(size));
    const std::string expected = test::RunCommand("sha256sum " + file).output.substr(0, 64);
    EXPECT_EQ(SHA256::GetHash(VariedBytes(size)), expected);

    std::ifstream stream{file};
    stream.seekg(0, std::ios::end);
    SHA256 hash;
    hash.Add(stream);
    EXPECT_EQ(hash.GetHash(), expected);
    EXPECT_TRUE(stream.good());
  }
}

TEST(Sha256, DoesNotDependOnHowTheBytesArrive) {
  const std::string bytes = VariedBytes(400);
  SHA256 hash;
  for (const std::size_t piece : {1, 63, 64, 65, 150}) {
    hash.Reset();
    for (std::size_t done = 0; done < bytes.size(); done += piece) {
      hash.Add(bytes.substr(done, piece));
      hash.Add(nullptr, 5);
      ASSERT_EQ(hash.GetHash(), SHA256::GetHash(bytes.substr(0, done + piece))) << piece;
    }
  }
}

TEST(Sha256, PortableCodeAgreesWithTheFastestForm) {
  constexpr std::size_t kBlocks = 9;
  const std::string bytes = VariedBytes(kBlocks * kBlockSize + 1);
  const auto* unaligned = reinterpret_cast<const unsigned char*>(bytes.data()) + 1;
  HashState portable{1, 2, 3, 4, 5, 6, 7, 8};
  HashState fastest = portable;
  CompressPortably(portable, unaligned, kBlocks);
  SelectCompressFunction()(fastest, unaligned, kBlocks);
  EXPECT_EQ(portable, fastest);
}

TEST(Sha256, FailedReadLeavesTheStreamBad) {
  std::ifstream unreadable{"/proc/self/mem"};
  ASSERT_TRUE(unreadable.good());
  SHA256{}.Add(unreadable);
  EXPECT_TRUE(unreadable.bad());
}

TEST(Uuid, IsAFreshVersion4Text) {
  using testing::MatchesRegex;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string lower = ZORInsUUID::GetUUID(false);
    EXPECT_THAT(
        lower, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_THAT(ZORInsUUID::GetUUID(true), MatchesRegex("[-0-9A-F]{36}"));
    EXPECT_TRUE(seen.insert(lower).second);
  }
}

}  // namespace
}  // namespace ZORInsHash
