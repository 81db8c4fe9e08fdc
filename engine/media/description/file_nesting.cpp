// The check that no file of a media's list stands where another of its files needs a folder.

#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/core/exception.h"
#include "engine/core/sqlite.h"
#include "engine/media/description/media.h"
#include "setupbase/io/path.h"

namespace {

constexpr char kListedFiles[] =
    "SELECT dest, ifnull(TargetDir.variable, 'TARGET_PATH'), featureid"
    " FROM Files LEFT JOIN TargetDir ON Files.targetid = TargetDir.targetid";
enum ListedFileColumn { kDest, kTarget, kFeature };

// Relative, without a backslash, an empty name, "." or "..".
bool IsNormal(std::string_view dest) {
  if (dest.empty() || dest.find('\\') != std::string_view::npos) return false;
  for (std::size_t start = 0; start <= dest.size();) {
    std::size_t end = dest.find('/', start);
    if (end == std::string_view::npos) end = dest.size();
    const std::string_view name = dest.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    start = end + 1;
  }
  return true;
}

// The file that `dest` names in its folder, however it is spelt: "./etc//conf/" is "etc/conf", as
// CheckFileList's keys spell it for the rows that it takes. Most names need no normalising, which
// would cost more than the rest of the check.
std::string FileOf(std::string dest) {
  if (IsNormal(dest)) return dest;
  std::string file = std::filesystem::path{ZORInsIO::Path::NormalizePathSeparator(dest)}
                         .lexically_normal()
                         .relative_path()
                         .string();
  while (file.ends_with(ZORInsIO::Path::SepC)) file.pop_back();
  return file;
}

// The target variable, a NUL and the file.
std::string KeyOf(const ZORInsSQLiteStatement& row) {
  return row.GetText(kTarget) + '\0' + FileOf(row.GetText(kDest));
}

}  // namespace

void ZORInsMedia::CheckFileNesting(const std::deque<std::string>& keys,
                                   const std::unordered_set<std::string_view>& files) const {
  const auto refuse = [&](const std::string& reason) {
    throw ZORInsError::Exception{"The file list " + database_path_ + " cannot be used: " + reason,
                                 kModule.Error()};
  };
  ZORInsSQLiteStatement rows;
  const auto read_all = [&](const auto& take) {
    if (!rows.Prepare(kListedFiles, database_)) {
      refuse("Failed to prepare SQLite statement: " + database_.GetErrorMessage());
    }
    try {
      while (rows.Step()) take();
    } catch (const std::runtime_error& error) {
      refuse("Failed to prepare SQLite statement: " + std::string{error.what()});
    }
  };
  // Folders whose ancestors have been looked at as well. Files share most of their folders, so
  // each file costs about one look-up.
  std::unordered_set<std::string_view> folders;
  for (const std::string_view key : keys) {
    const std::size_t file_start = key.find('\0') + 1;
    for (std::size_t separator = key.rfind(ZORInsIO::Path::SepC);
         separator != std::string_view::npos && separator >= file_start;
         separator = separator == 0 ? std::string_view::npos
                                    : key.rfind(ZORInsIO::Path::SepC, separator - 1)) {
      const std::string_view folder = key.substr(0, separator);
      if (!folders.insert(folder).second) break;
      if (!files.contains(folder)) continue;
      // Rare enough to read the list again for the two rows.
      std::string below;
      std::string above;
      read_all([&] {
        const std::string found = KeyOf(rows);
        const std::string row = "\"" + rows.GetText(kDest) + "\" of " + rows.GetText(kTarget) +
                                " (featureid " + rows.GetText(kFeature) + ")";
        if (below.empty() && found == key) below = row;
        if (above.empty() && found == folder) above = row;
      });
      refuse(below + " needs a folder where the list puts the file " + above);
    }
  }
}
