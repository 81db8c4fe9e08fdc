#include "setupbase/io/sha256_compress.h"

#include <endian.h>

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

// The one-letter names are those of FIPS 180-4, section 6.2.2.
namespace ZORInsHash {
namespace {

constexpr std::size_t kRounds = 64;
constexpr std::size_t kWordsPerBlock = kBlockSize / sizeof(std::uint32_t);

// The fractional parts of the cube roots of the first 64 primes.
constexpr std::uint32_t kRoundConstants[kRounds] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::array<std::uint32_t, kRounds> ExpandSchedule(const unsigned char* block) {
  std::array<std::uint32_t, kRounds> w;
  std::memcpy(w.data(), block, kBlockSize);
  for (std::size_t t = 0; t < kWordsPerBlock; ++t) w[t] = be32toh(w[t]);
  for (std::size_t t = kWordsPerBlock; t < kRounds; ++t) {
    const std::uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const std::uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  return w;
}

HashState Round(const HashState& working, std::uint32_t constant_plus_word) {
  const auto [a, b, c, d, e, f, g, h] = working;
  const std::uint32_t choice = (e & f) ^ (~e & g);
  const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
  const std::uint32_t t1 =
      h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + choice + constant_plus_word;
  const std::uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + majority;
  return {t1 + t2, a, b, c, d + t1, e, f, g};
}

#if defined(__x86_64__)

bool HasShaInstructions() {
  constexpr unsigned kExtendedFeatures = 7;
  unsigned eax, ebx, ecx, edx;
  return __get_cpuid_count(kExtendedFeatures, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_SHA) != 0 &&
         __builtin_cpu_supports("sse4.1");
}

// The instructions work on four words at a time and want the state in two registers, ordered
// A B E F and C D G H from the highest lane down.
[[gnu::target("sha,sse4.1")]] void CompressWithShaInstructions(HashState& state,
                                                               const unsigned char* data,
                                                               std::size_t blocks) {
  constexpr std::size_t kLanes = 4;
  const __m128i from_big_endian =
      _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  const auto* constants = reinterpret_cast<const __m128i_u*>(kRoundConstants);
  const auto* input = reinterpret_cast<const __m128i_u*>(data);
  auto& [a, b, c, d, e, f, g, h] = state;
  __m128i abef = _mm_set_epi32(a, b, e, f);
  __m128i cdgh = _mm_set_epi32(c, d, g, h);

  for (; blocks > 0; --blocks) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    __m128i w[4];  // The last sixteen words of the schedule, as a ring.
#pragma GCC unroll 16
    for (std::size_t step = 0; step < kRounds / kLanes; ++step) {
      __m128i& words = w[step % 4];
      if (step < kWordsPerBlock / kLanes) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(input++), from_big_endian);
      } else {
        const __m128i newest = w[(step + 3) % 4];
        const __m128i seven_back = _mm_alignr_epi8(newest, w[(step + 2) % 4], sizeof a);
        words = _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(step + 1) % 4]), seven_back);
        words = _mm_sha256msg2_epu32(words, newest);
      }
      const __m128i sums = _mm_add_epi32(words, _mm_loadu_si128(constants + step));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sums);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_unpackhi_epi64(sums, sums));
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  a = _mm_extract_epi32(abef, 3);
  b = _mm_extract_epi32(abef, 2);
  c = _mm_extract_epi32(cdgh, 3);
  d = _mm_extract_epi32(cdgh, 2);
  e = _mm_extract_epi32(abef, 1);
  f = _mm_extract_epi32(abef, 0);
  g = _mm_extract_epi32(cdgh, 1);
  h = _mm_extract_epi32(cdgh, 0);
}

#endif

}  // namespace

void CompressPortably(HashState& state, const unsigned char* data, std::size_t blocks) {
  for (; blocks > 0; --blocks, data += kBlockSize) {
    const auto w = ExpandSchedule(data);
    HashState working = state;
#pragma GCC unroll 8
    for (std::size_t t = 0; t < kRounds; ++t) working = Round(working, kRoundConstants[t] + w[t]);
    for (std::size_t i = 0; i < state.size(); ++i) state[i] += working[i];
  }
}

CompressFunction* SelectCompressFunction() {
#if defined(__x86_64__)
  if (HasShaInstructions()) return CompressWithShaInstructions;
#endif
  return CompressPortably;
}

}  // namespace ZORInsHash
