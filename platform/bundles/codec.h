// The compression and the checksum of bundle entries.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "system/result.h"

// Inputs of this size or more do not fit one LZ4 block.
inline constexpr std::size_t kLz4SizeLimit = 2'113'929'000;

std::size_t ZORSysLZ4CompressBound(std::size_t raw_size);

// Writes one LZ4 block and returns its size; 0 when it does not fit `block`.
std::size_t ZORSysLz4Compress(std::string_view raw, std::span<char> block);

// Fails unless `block` is a sound block of exactly `raw.size()` bytes.
HRESULT ZORSysLz4Decompress(std::string_view block, std::span<char> raw);

// SHA-256, so that it equals the hash by which the media's file list knows the same content.
using BundleChecksum = std::array<unsigned char, 32>;
HRESULT ZORSysComputeCrc(std::string_view bytes, BundleChecksum& checksum);
