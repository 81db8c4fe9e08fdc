// The compression function of SHA-256, in portable code and on the processor's own instructions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ZORInsHash {

using HashState = std::array<std::uint32_t, 8>;
inline constexpr std::size_t kBlockSize = 64;

// Folds `blocks` consecutive blocks, which need not be aligned, into `state`.
using CompressFunction = void(HashState& state, const unsigned char* data, std::size_t blocks);

CompressFunction CompressPortably;

// The fastest form that this processor can run.
CompressFunction* SelectCompressFunction();

}  // namespace ZORInsHash
