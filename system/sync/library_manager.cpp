#include "system/sync/library_manager.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "system/sync/shared_library.h"

namespace {

// The mutex is never held while a library loads, as its constructors may come back here.
template <typename Key>
class AddressCache {
 public:
  std::optional<void*> Find(const Key& key) {
    const std::lock_guard lock{mutex_};
    const auto entry = addresses_.find(key);
    return entry == addresses_.end() ? std::nullopt : std::optional{entry->second};
  }

  void Store(const Key& key, void* address) {
    const std::lock_guard lock{mutex_};
    addresses_[key] = address;
  }

 private:
  std::mutex mutex_;
  std::map<Key, void*> addresses_;
};

}  // namespace

void* VEKThrLibraryManager::LoadLibrary(const char* name) {
  static auto& libraries = *new AddressCache<std::string>;
  if (!name) return nullptr;
  if (const auto known = libraries.Find(name)) return *known;
  void* const handle = OpenSharedLibrary(name);
  libraries.Store(name, handle);
  return handle;
}

void* VEKThrLibraryManager::GetFunctionAddress(const char* library, const char* symbol) {
  using LibraryAndSymbol = std::pair<std::string, std::string>;
  static auto& symbols = *new AddressCache<LibraryAndSymbol>;
  if (!library || !symbol) return LoadLibrary(library);
  const LibraryAndSymbol key{library, symbol};
  if (const auto known = symbols.Find(key)) return *known;
  void* const address = FindSharedSymbol(LoadLibrary(library), symbol);
  if (address) symbols.Store(key, address);
  return address;
}
