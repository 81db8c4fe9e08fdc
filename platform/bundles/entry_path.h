// How paths on disk and the names of bundle entries map to each other. Paths are taken as text:
// "." and ".." are resolved, links are not.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct EntryPath {
  std::string folder;  // Components joined by "/"; empty for the root.
  std::string name;

  bool operator==(const EntryPath&) const = default;
  std::string Joined() const { return JoinPath(folder, name); }

  // Whether the entry, extracted into a folder, lands inside that folder.
  bool StaysInside() const;

  static std::string JoinPath(std::string_view folder, std::string_view name);
};

// `path` itself when it is absolute, otherwise `path` under the working folder.
std::string MakeAbsolutePath(std::string_view path);

// Splits `path` into its folder relative to `root` and its name; nothing when it is not below
// `root`. The bare name of a list file belongs to every root.
std::optional<EntryPath> ZORSysParsePath(std::string_view path, std::string_view root);

// Splits a path that is relative to the root; nothing when it names the root or leaves it.
std::optional<EntryPath> ZORSysParseRelativePath(std::string_view path);

// The form in which the index holds `folder`; nothing when it leaves the root.
std::optional<std::string> NormalizeEntryFolder(std::string_view folder);

std::string ZORSysConvertFromBSlashToSlash(std::string_view path);

// The path without its "\\?\" or "\\?\UNC" header, which paths from other systems may carry.
std::string RemoveUNCHeader(std::string_view path);
