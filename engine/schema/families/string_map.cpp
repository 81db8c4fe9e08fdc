#include "engine/schema/families/string_map.h"

#include <algorithm>
#include <cstdint>

namespace {

std::uint32_t Hash(std::string_view key) {
  constexpr std::size_t kSampledFromLength = 400;
  constexpr std::size_t kSamples = 64;
  constexpr std::uint64_t kMultiplier = 37;
  constexpr std::uint64_t kLow31Bits = 0x7fffffff;

  if (key.empty()) return 0;
  const std::size_t step = key.size() < kSampledFromLength ? 1 : key.size() / kSamples;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < key.size(); i += step) {
    sum = sum * kMultiplier + static_cast<signed char>(key[i]);
  }
  return sum == 0 ? 1 : sum & kLow31Bits;
}

}  // namespace

void ZORInsFakeDStringMap::Put(std::string key, Value value) {
  std::vector<Entry>& bucket = buckets_[BucketOf(key)];
  if (const auto entry = std::ranges::find(bucket, key, &Entry::first); entry != bucket.end()) {
    entry->second = std::move(value);
    return;
  }
  bucket.emplace_back(std::move(key), std::move(value));
  // At most three entries for every four buckets.
  if (++count_ * 4 > buckets_.size() * 3) Rehash(buckets_.size() * 2);
}

auto ZORInsFakeDStringMap::Lookup(std::string_view key) const -> const Value* {
  const std::vector<Entry>& bucket = buckets_[BucketOf(key)];
  const auto entry = std::ranges::find(bucket, key, &Entry::first);
  return entry == bucket.end() ? nullptr : &entry->second;
}

auto ZORInsFakeDStringMap::GetEntries() const -> std::vector<Entry> {
  std::vector<Entry> entries;
  for (const auto& bucket : buckets_) entries.insert(entries.end(), bucket.begin(), bucket.end());
  return entries;
}

std::size_t ZORInsFakeDStringMap::BucketOf(std::string_view key) const {
  return Hash(key) % buckets_.size();
}

void ZORInsFakeDStringMap::Rehash(std::size_t bucket_count) {
  std::vector<Entry> entries = GetEntries();
  buckets_.assign(bucket_count, {});
  for (Entry& entry : entries) buckets_[BucketOf(entry.first)].push_back(std::move(entry));
}
