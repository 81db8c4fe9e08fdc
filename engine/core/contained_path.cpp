#include "engine/core/contained_path.h"

#include <algorithm>
#include <string_view>

namespace {

bool LeadsBelow(std::string_view relative) {
  bool descends = false;
  while (!relative.empty()) {
    const std::string_view component = relative.substr(0, relative.find(ZORInsIO::Path::SepC));
    if (component == "..") return false;
    descends = descends || (!component.empty() && component != ".");
    relative.remove_prefix(std::min(component.size() + 1, relative.size()));
  }
  return descends;
}

}  // namespace

std::optional<ZORInsIO::Path> JoinInside(const ZORInsIO::Path& folder, const std::string& name) {
  // The system would stop at a NUL, and so see another name than the one examined here.
  if (folder.IsEmpty() || name.find('\0') != std::string::npos) return std::nullopt;

  // Joining strips quotes and turns backslashes, so it is the result that has to be examined.
  ZORInsIO::Path path = folder + name;
  const std::string_view text = path.GetPath();
  if (!text.starts_with(folder.GetPath()) || !LeadsBelow(text.substr(folder.GetPath().size())))
    return std::nullopt;
  return path;
}
