#include "platform/bundles/entry_path.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "platform/bundles/format.h"

namespace {

using Components = std::vector<std::string_view>;

// The components left once "." and ".." are resolved. A ".." at the top stays there, as it does at
// the root of the file system, and sets `*climbed_out`.
Components Resolve(std::string_view path, bool* climbed_out = nullptr) {
  Components components;
  while (!path.empty()) {
    const std::string_view component = path.substr(0, path.find('/'));
    path.remove_prefix(std::min(component.size() + 1, path.size()));
    if (component.empty() || component == ".") continue;
    if (component != "..") {
      components.push_back(component);
    } else if (!components.empty()) {
      components.pop_back();
    } else if (climbed_out != nullptr) {
      *climbed_out = true;
    }
  }
  return components;
}

std::string Join(std::span<const std::string_view> components) {
  std::string path;
  for (const std::string_view component : components)
    path.append(path.empty() ? "" : "/").append(component);
  return path;
}

std::optional<EntryPath> SplitOffName(std::span<const std::string_view> components) {
  if (components.empty()) return std::nullopt;
  return EntryPath{Join(components.first(components.size() - 1)), std::string{components.back()}};
}

}  // namespace

bool EntryPath::StaysInside() const {
  // Sound names are exactly those that come back unchanged from being joined and split.
  const std::string joined = Joined();
  const std::optional<EntryPath> parsed = ZORSysParseRelativePath(joined);
  return parsed && parsed->folder == folder && parsed->name == name &&
         joined.find('\0') == std::string::npos;
}

std::string EntryPath::JoinPath(std::string_view folder, std::string_view name) {
  std::string path{folder};
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

std::string MakeAbsolutePath(std::string_view path) {
  if (path.starts_with('/')) return std::string{path};
  std::error_code error;
  return EntryPath::JoinPath(std::filesystem::current_path(error).native(), path);
}

std::optional<EntryPath> ZORSysParsePath(std::string_view path, std::string_view root) {
  if (IsListFile("", path) && path.find('/') == std::string_view::npos)
    return EntryPath{"", std::string{path}};

  const std::string absolute_path = MakeAbsolutePath(path);
  const std::string absolute_root = MakeAbsolutePath(root);
  const Components inner = Resolve(absolute_path);
  const Components outer = Resolve(absolute_root);
  if (std::ranges::mismatch(outer, inner).in1 != outer.end()) return std::nullopt;
  return SplitOffName(std::span{inner}.subspan(outer.size()));
}

std::optional<EntryPath> ZORSysParseRelativePath(std::string_view path) {
  bool climbed_out = false;
  const Components components = Resolve(path, &climbed_out);
  if (climbed_out) return std::nullopt;
  return SplitOffName(components);
}

std::optional<std::string> NormalizeEntryFolder(std::string_view folder) {
  const std::string with_slashes = ZORSysConvertFromBSlashToSlash(folder);
  bool climbed_out = false;
  const Components components = Resolve(with_slashes, &climbed_out);
  if (climbed_out) return std::nullopt;
  return Join(components);
}

std::string ZORSysConvertFromBSlashToSlash(std::string_view path) {
  std::string converted{path};
  std::ranges::replace(converted, '\\', '/');
  return converted;
}

std::string RemoveUNCHeader(std::string_view path) {
  constexpr std::string_view kShareHeader = R"(\\?\UNC)";
  constexpr std::string_view kLocalHeader = R"(\\?\)";
  if (path.starts_with(kShareHeader)) return '\\' + std::string{path.substr(kShareHeader.size())};
  if (path.starts_with(kLocalHeader)) path.remove_prefix(kLocalHeader.size());
  return std::string{path};
}
