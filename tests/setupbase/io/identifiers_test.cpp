#include <gmock/gmock.h>

#include <cstdio>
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

// The digest of `message` as `compress` makes it, from blocks that are not aligned.
std::string DigestThrough(CompressFunction* compress, const std::string& message) {
  // FIPS 180-4, sections 5.1.1 and 5.3.3.
  constexpr std::size_t kLengthSize = 8;
  HashState state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string padded = message + '\x80';
  while (padded.size() % kBlockSize != kBlockSize - kLengthSize) padded += '\0';
  for (int shift = 56; shift >= 0; shift -= 8)
    padded += static_cast<char>(message.size() * 8 >> shift);
  const std::string unaligned = "-" + padded;
  compress(state, reinterpret_cast<const unsigned char*>(unaligned.data()) + 1,
           padded.size() / kBlockSize);

  std::string digest;
  for (const std::uint32_t word : state) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", word);
    digest += hex;
  }
  return digest;
}

TEST(Sha256, PortableCodeGivesTheDigestsOfAnotherTool) {
  // From python3's hashlib, around the block boundaries that the padding crosses.
  const struct {
    std::size_t size;
    const char* digest;
  } cases[] = {
      {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {1, "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
      {55, "377e108c2110107eb912f1e2b71e66d850df0afe3b331dd9bc6f5a26d5e0dca4"},
      {56, "95e145395bcfad556a032213dd74180824b5b23afd0621ce6ddf04f815589e3b"},
      {63, "d2d6483e7d909a51441bdf830d4784cb5bbb7dfcfce8a04dc9f2a47a7f2c198d"},
      {64, "9c56fcaaca78a255e4a91c4abe5e1357df2104abdfc8d3d541c7977fef69bc78"},
      {65, "385b61afdd7d9548d807983a09cbd91701e1d9d6b51431498174796ee5eb2343"},
      {119, "f87242541f50f161eece8672400f4077fcbdf4c1de51e3a52037e8bf37e96b88"},
      {120, "d22677211500c3138d37fb2fb74cc369d093f7f9a376a39d75659ee64d479589"},
      {128, "a51a2c78ea3ffa846e58c1d86dfcc3145c4b733b7847afee1f536bc6d4a052fd"},
      {200, "625724f969c2db27172ab3af6a5150487dd951e5f28dabfba6ae872047677b11"},
  };
  for (const auto& [size, digest] : cases)
    EXPECT_EQ(DigestThrough(CompressPortably, VariedBytes(size)), digest) << size << " bytes";
}

TEST(Sha256, PortableCodeAgreesWithTheFastestForm) {
  CompressFunction* const fastest = SelectCompressFunction();
  if (fastest == CompressPortably) GTEST_SKIP() << "This processor has no faster form.";
  constexpr std::size_t kBlocks = 9;
  const std::string bytes = VariedBytes(kBlocks * kBlockSize + 1);
  const auto* unaligned = reinterpret_cast<const unsigned char*>(bytes.data()) + 1;
  HashState portable{1, 2, 3, 4, 5, 6, 7, 8};
  HashState fast = portable;
  CompressPortably(portable, unaligned, kBlocks);
  fastest(fast, unaligned, kBlocks);
  EXPECT_EQ(portable, fast);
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
