#include "engine/core/process/child_environment.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "setupbase/io/system_info.h"

namespace {

constexpr std::string_view kSavedNamePrefix = "ZOR_BAK_";
constexpr std::string_view kSavedValuePrefix = "ZOR_BAK=";
// It drives this installer's panels, and must not drive those of a launched one.
constexpr char kPanelTestVariable[] = "ZORPanelTestTop";

unsigned char Upper(char byte) { return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte; }

std::string_view WithoutPrefix(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

}  // namespace

ChildEnvironment ChildEnvironment::OfInstaller() {
  ChildEnvironment environment;
  for (const std::string& entry : ZORInsSys::GetEnvironment()) {
    const std::size_t equals = entry.find('=', 1);
    if (equals == entry.npos) continue;
    const std::string name = entry.substr(0, equals);
    environment.variables_[name] = name == kPanelTestVariable ? "" : entry.substr(equals + 1);
  }
  return environment;
}

ChildEnvironment ChildEnvironment::Original() {
  ChildEnvironment original;
  for (const auto& [name, value] : OfInstaller().variables_) {
    if (name.starts_with(kSavedNamePrefix)) {
      original.variables_[name.substr(kSavedNamePrefix.size())] =
          WithoutPrefix(value, kSavedValuePrefix);
    } else {
      original.variables_.emplace(name, value);
    }
  }
  return original;
}

void ChildEnvironment::Set(const std::string& name, const std::string& value) {
  const auto namesake = std::ranges::find_if(variables_, [&](const auto& variable) {
    return std::ranges::equal(variable.first, name, {}, Upper, Upper);
  });
  const bool as_spelled = namesake == variables_.end() || variables_.contains(name);
  variables_[as_spelled ? name : namesake->first] = value;
}

std::vector<std::string> ChildEnvironment::GetEntries() const {
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables_) {
    if (!name.empty()) entries.push_back(name + '=' + value);
  }
  std::ranges::sort(entries, [](const std::string& a, const std::string& b) {
    return std::ranges::lexicographical_compare(a, b, {}, Upper, Upper);
  });
  return entries;
}
