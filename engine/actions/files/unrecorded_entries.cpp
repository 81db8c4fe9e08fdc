#include "engine/actions/files/unrecorded_entries.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "engine/actions/files/bundle.h"

namespace unrecorded_entries {

std::vector<std::string> List(ZORInsBundle& bundle,
                              const std::unordered_set<std::string>& recorded) {
  std::optional<std::vector<std::string>> entries = bundle.ListEntries();
  bundle.CloseReader();
  if (!entries) return {};
  std::erase_if(*entries, [&](const std::string& entry) { return recorded.contains(entry); });
  std::ranges::sort(*entries);
  return std::move(*entries);
}

std::string Name(const std::vector<std::string>& entries) {
  constexpr std::size_t kNamed = 10;
  std::string text = std::to_string(entries.size()) +
                     (entries.size() == 1 ? " entry" : " entries") +
                     " that no level of the installation installed: ";
  for (std::size_t i = 0; i < std::min(entries.size(), kNamed); ++i) {
    text += (i == 0 ? "" : ", ") + entries[i];
  }
  return text + (entries.size() > kNamed ? ", ..." : ".");
}

}  // namespace unrecorded_entries
