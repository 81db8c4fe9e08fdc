// The map from a family's name to the root element of its file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace XML {
class Element;
}

// Families that do not depend on each other are installed in this map's order, and media have been
// proved with that order only. Hence no standard container: hash, bucket counts and growth are
// fixed.
class ZORInsFakeDStringMap {
 public:
  using Value = std::shared_ptr<XML::Element>;
  using Entry = std::pair<std::string, Value>;

  // An existing key keeps its place.
  void Put(std::string key, Value value);
  // Null when the key is absent.
  const Value* Lookup(std::string_view key) const;
  bool Contains(std::string_view key) const { return Lookup(key) != nullptr; }

  // Bucket by bucket, and within a bucket in the order of insertion.
  std::vector<Entry> GetEntries() const;

 private:
  static constexpr std::size_t kInitialBuckets = 16;

  std::size_t BucketOf(std::string_view key) const;
  void Rehash(std::size_t bucket_count);

  std::vector<std::vector<Entry>> buckets_{kInitialBuckets};
  std::size_t count_ = 0;
};
