// The list files of a bundle while it is being written; platform/bundles/format.h has their form.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/bundles/entry_path.h"
#include "system/result.h"

// The names that one folder holds, in the order in which they came.
class ListFile {
 public:
  ListFile() = default;
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;

  void Add(std::string_view name, std::uint32_t hash);
  // False when the name is not listed.
  bool Remove(std::string_view name);
  bool empty() const { return records_.empty(); }

  // Adds the records of a stored list; kFail when they do not fit its bytes.
  HRESULT Load(std::string_view bytes);
  std::string Serialize() const;

 private:
  struct Record {
    std::string name;
    std::uint32_t hash;
  };

  std::list<Record> records_;
  // A name may come twice, because the folders "a/b" and "a?b" share a list.
  std::unordered_multimap<std::string_view, std::list<Record>::iterator> by_name_;
};

class ListFileList {
 public:
  using Lists = std::map<std::string, ListFile, std::greater<>>;

  void Add(const EntryPath& path, std::uint32_t name_hash);
  // Drops a list with its last record. kFail, and no change, when the entry is not listed.
  HRESULT Remove(const EntryPath& path);
  HRESULT Load(const std::string& list_name, std::string_view bytes);

  // By name, in the order in which they are stored.
  const Lists& lists() const { return lists_; }

 private:
  Lists lists_;
};
