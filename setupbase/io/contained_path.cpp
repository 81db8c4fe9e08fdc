#include "setupbase/io/contained_path.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace ZORInsIO {
namespace {

bool LeadsDownwards(std::string_view way) {
  bool descends = false;
  while (!way.empty()) {
    const std::size_t end = std::min(way.find(Path::SepC), way.size());
    const std::string_view component = way.substr(0, end);
    if (component == "..") return false;
    descends |= component != ".";
    way.remove_prefix(std::min(end + 1, way.size()));
  }
  return descends;
}

// The part of `path` below `folder`; empty unless it lies there.
std::string_view Remainder(std::string_view folder, std::string_view path) {
  // The system would read a path only up to a zero byte.
  if (folder.empty() || path.find('\0') != std::string_view::npos) return {};
  if (folder == Path::Sep) folder = {};
  if (!path.starts_with(folder) || !path.substr(folder.size()).starts_with(Path::SepC)) return {};
  path.remove_prefix(folder.size() + 1);
  return LeadsDownwards(path) ? path : std::string_view{};
}

}  // namespace

std::optional<Path> JoinInside(const Path& folder, const std::string& name) {
  Path joined = folder + name;
  if (Remainder(folder.GetPath(), joined.GetPath()).empty()) return std::nullopt;
  return joined;
}

bool StaysInside(const std::string& name) { return JoinInside(Path{Path::Sep}, name).has_value(); }

std::optional<std::string> NameInside(const Path& folder, const Path& path) {
  const std::string_view name = Remainder(folder.GetPath(), path.GetPath());
  if (name.empty()) return std::nullopt;
  return std::string{name};
}

}  // namespace ZORInsIO
