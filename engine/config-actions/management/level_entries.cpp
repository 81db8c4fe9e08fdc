#include "engine/config-actions/management/level_entries.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "engine/media/layout.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/find_file.h"

namespace {

std::vector<LevelEntry> List(const ZORInsIO::Path& folder, ZORInsIO::Type type,
                             std::string_view prefix) {
  std::vector<LevelEntry> entries;
  ZORInsIO::FindFile found{folder.GetPath(), type};
  for (; !found.End(); found.Next()) {
    const std::string name = found.GetName();
    if (!name.starts_with(prefix)) continue;
    if (auto level = ZORInsVersion::Parse(name.substr(prefix.size()))) {
      entries.push_back({std::move(*level), name, found.GetPath()});
    }
  }
  if (found.GetError() != 0 && found.GetError() != ENOENT) {
    throw ZORInsException{"Failed to open " + folder.GetPath(), found.GetError()};
  }
  std::ranges::sort(entries, {}, &LevelEntry::level);
  return entries;
}

}  // namespace

std::vector<LevelEntry> ListLevelFolders(const ZORInsIO::Path& folder) {
  return List(folder, ZORInsIO::Type::Directory, "");
}

std::vector<LevelEntry> ListLevelRecords(const ZORInsIO::Path& install_data) {
  return List(install_data, ZORInsIO::Type::File, kRecordFilePrefix);
}

std::vector<LevelEntry> ListLevelAnswers(const ZORInsIO::Path& install_data) {
  constexpr std::string_view kPrefix = "UserIntentions_";
  constexpr std::string_view kExtension = ".xml";
  std::vector<LevelEntry> entries;
  ZORInsIO::FindFile found{install_data.GetPath(), ZORInsIO::Type::File};
  for (; !found.End(); found.Next()) {
    const std::string name = found.GetName();
    if (!name.starts_with(kPrefix) || !name.ends_with(kExtension)) continue;
    const std::string stem = name.substr(0, name.size() - kExtension.size());
    // The answers of a first installation name no level.
    const std::size_t separator = stem.rfind('_');
    if (separator < kPrefix.size() - 1) continue;
    if (auto level = ZORInsVersion::Parse(stem.substr(separator + 1))) {
      entries.push_back({std::move(*level), name, found.GetPath()});
    }
  }
  if (found.GetError() != 0 && found.GetError() != ENOENT) {
    throw ZORInsException{"Failed to open " + install_data.GetPath(), found.GetError()};
  }
  std::ranges::sort(entries, {}, &LevelEntry::level);
  return entries;
}
