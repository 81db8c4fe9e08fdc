#include "system/containers/hash_table.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <iterator>
#include <utility>

namespace {

[[gnu::format(printf, 2, 3)]] void Report(int source_line, const char* format, ...) {
  std::printf("%s(%8d) : ", __FILE_NAME__, source_line);
  std::va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::putchar('\n');
  std::fflush(stdout);
}

void ReportPair(int source_line, const ZORSysHashTable::Entry& entry) {
  Report(source_line, "Duplicated pair '%s' == '%p'", entry.key.c_str(), entry.value);
}

}  // namespace

ZORSysHashTable::ZORSysHashTable(int bucket_count, int allow_collisions)
    : buckets_(std::max(bucket_count, 0)), allow_collisions_{allow_collisions != 0} {}

int ZORSysHashTable::Add(const char* key, const void* value) {
  const int slot = GetHashSlotIndex(key);
  if (slot < 0) return -1;
  Chain& chain = buckets_[slot];
  const auto place = std::ranges::lower_bound(chain, key, std::less<>{}, &Entry::key);
  if (place != chain.end() && place->key == key) return SetValue(*place, value);
  if (!value) return -1;

  if (place != chain.begin()) {
    if (!allow_collisions_) return -1;
    Report(__LINE__, "Collision @ %d ('%s' <--> '%s')", slot, std::prev(place)->key.c_str(), key);
  }
  chain.insert(place, {key, ChildCopyItem(value)});
  return 0;
}

int ZORSysHashTable::Replace(const char* key, const void* value) {
  Entry* const entry = GetPair(key);
  return entry ? SetValue(*entry, value) : -1;
}

int ZORSysHashTable::Remove(const char* key) {
  const int slot = GetHashSlotIndex(key);
  if (slot < 0) return -1;
  Chain& chain = buckets_[slot];
  const auto entry = std::ranges::find(chain, key, &Entry::key);
  if (entry == chain.end()) return -1;
  ReportPair(__LINE__, *entry);
  ChildDeleteItem(entry->value);
  chain.erase(entry);
  return 0;
}

int ZORSysHashTable::Erase() {
  for (; !buckets_.empty(); buckets_.pop_back()) {
    const Chain& chain = buckets_.back();
    if (chain.size() > 1)
      Report(__LINE__, "!! Collision slot for key '%s' !!", chain.front().key.c_str());
    for (const Entry& entry : chain) ChildDeleteItem(entry.value);
  }
  return 0;
}

void* ZORSysHashTable::Get(const char* key) {
  const Entry* const entry = GetPair(key);
  return entry ? entry->value : nullptr;
}

ZORSysHashTable::Entry* ZORSysHashTable::GetPair(const char* key) {
  const int slot = GetHashSlotIndex(key);
  if (slot < 0) return nullptr;
  for (Entry& entry : buckets_[slot]) {
    if (entry.key == key) return &entry;
    ReportPair(__LINE__, entry);
  }
  return nullptr;
}

int ZORSysHashTable::GetHashSlotIndex(const char* key) const {
  return buckets_.empty() ? -1 : static_cast<int>(ChildHashFunction(key) % buckets_.size());
}

void ZORSysHashTable::Print() const {
  if (buckets_.empty()) return;
  Report(__LINE__, "==========================================");
  for (int slot = 0; const Chain& chain : buckets_) {
    Report(__LINE__, "Slot [%d]", slot++);
    for (const Entry& entry : chain)
      Report(__LINE__, "Key '%s' (%p)", entry.key.c_str(), entry.value);
  }
  Report(__LINE__, "------------------------------------------");
}

std::uint64_t ZORSysHashTable::ChildHashFunction(const char* key) const {
  constexpr std::uint64_t kSeed = 5381;
  constexpr std::uint64_t kFactor = 33;
  std::uint64_t hash = kSeed;
  for (; *key != '\0'; ++key) hash = hash * kFactor + static_cast<signed char>(*key);
  return hash;
}

int ZORSysHashTable::SetValue(Entry& entry, const void* value) const {
  // The copy comes first, as `value` may be the stored value itself.
  ChildDeleteItem(std::exchange(entry.value, ChildCopyItem(value)));
  return entry.value ? 0 : -1;
}
