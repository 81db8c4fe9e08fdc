#include "engine/actions/files/action_results.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/actions/action.h"
#include "engine/actions/files/change_backup.h"
#include "engine/actions/files/file_hash.h"
#include "engine/actions/files/installed_files.h"
#include "engine/actions/files/list_file.h"
#include "engine/actions/files/target_folders.h"
#include "engine/core/sqlite.h"
#include "engine/core/xml_access.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/vocabulary/reserved_names.h"
#include "engine/vocabulary/version.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/whole_file.h"

namespace action_results {
namespace {

using ZORInsEnum::InstallMode;
using ZORInsIO::Path;
using Key = std::pair<std::string, std::string>;

constexpr char kTargetVariables[] =
    "SELECT DISTINCT ifnull(TargetDir.variable, 'TARGET_PATH') FROM TargetDir";

constexpr std::pair<Origin, std::string_view> kOriginWords[] = {
    {Origin::kMade, "made"}, {Origin::kSaved, "saved"}, {Origin::kReplaced, "replaced"}};

std::string_view WordOf(Origin origin) {
  for (const auto& [value, word] : kOriginWords) {
    if (value == origin) return word;
  }
  return "replaced";
}

std::optional<Origin> OriginOf(std::string_view word) {
  for (const auto& [value, text] : kOriginWords) {
    if (text == word) return value;
  }
  return std::nullopt;
}

std::string Escape(const std::string& name) {
  std::string escaped;
  for (const char c : name) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Unescape(std::string_view text) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      name += text[i];
      continue;
    }
    const char next = text[++i];
    name += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return name;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;
       line.remove_prefix(tab + 1)) {
    fields.push_back(line.substr(0, tab));
  }
  fields.push_back(line);
  return fields;
}

template <typename Number>
bool ReadNumber(std::string_view text, int base, Number& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  return error == std::errc{} && end == text.data() + text.size();
}

// Takes the lines of one level's list into `results`; a line that a kill cut short, or that this
// build cannot read, names nothing.
void TakeIn(const std::string& level, const std::string& text, Results& results) {
  std::string_view rest{text};
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
       rest.remove_prefix(end + 1)) {
    const std::vector<std::string_view> fields = Fields(rest.substr(0, end));
    if (fields.size() < 3) continue;
    Key key{Unescape(fields[1]), Unescape(fields[2])};
    if (fields[0] == "T") {
      results.working_copies.insert(std::move(key));
      continue;
    }
    const std::optional<Origin> origin = fields.size() > 3 ? OriginOf(fields[3]) : std::nullopt;
    if (!origin) continue;
    Result result;
    result.level = level;
    result.origin = *origin;
    if (fields[0] == "R" && fields.size() == 7) {
      result.written = true;
      result.hash = fields[4];
      if (!ReadNumber(fields[5], 10, result.size) || !ReadNumber(fields[6], 8, result.mode)) {
        continue;
      }
    } else if (fields[0] != "W") {
      continue;
    }
    results.files.insert_or_assign(std::move(key), std::move(result));
  }
}

std::string ResultLine(const Key& key, const Result& result) {
  std::string line = std::string{result.written ? "R" : "W"} + '\t' + Escape(key.first) + '\t' +
                     Escape(key.second) + '\t' + std::string{WordOf(result.origin)};
  if (result.written) {
    std::ostringstream mode;
    mode << std::oct << result.mode;
    line += '\t' + result.hash + '\t' + std::to_string(result.size) + '\t' + mode.str();
  }
  return line + '\n';
}

std::string WorkingLine(const Key& key) {
  return "T\t" + Escape(key.first) + '\t' + Escape(key.second) + '\n';
}

// What the file holds now; nothing for what is not a regular file that can be read.
struct Content {
  std::string hash;
  std::uint64_t size;
  unsigned mode;
};

// Through no link, and without waiting on a pipe.
std::optional<Content> ContentOf(const std::string& path) {
  const auto file = ZORInsIO::FileDescriptor::Open(
      path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat status;
  if (!file || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  mode_t mode = 0;
  const std::optional<std::string> hash = FileHasher{}.Hash(file, mode);
  if (!hash) return std::nullopt;
  return Content{*hash, static_cast<std::uint64_t>(status.st_size), static_cast<unsigned>(mode)};
}

// Where a written file belongs among the folders of the installation.
struct Place {
  Key key;  // Variable and name.
  Path file;
};

// What this process knows of the running level's list, and what the action that runs announced.
struct RunningList {
  Path install_data;
  std::optional<Results> results;  // All levels, as read once and noted since.
  std::vector<Place> announced;
  // For the action that runs, which may write many files (a folder copy).
  const ZORInsAction* action = nullptr;
  std::vector<std::string> variables;
  std::string list_path;
  ZORInsIO::FileDescriptor list;
};

RunningList& Running() {
  static RunningList running;
  return running;
}

bool Records(InstallMode mode) {
  return mode != InstallMode::Uninstall && mode != InstallMode::SoftwareMgt;
}

std::vector<std::string> ReadTargetVariables(const ZORInsAction& action) {
  std::vector<std::string> variables{kTargetPathVariable};
  ZORInsSQLiteStatement statement;
  if (statement.Prepare(kTargetVariables, action.GetMediaDB())) {
    try {
      while (statement.Step()) variables.push_back(statement.GetText(0));
    } catch (const std::exception&) {
      // A list that cannot be read leaves TARGET_PATH.
    }
  }
  if (ZORInsAction::GetInstallMode() == InstallMode::Upgrade) {
    for (const auto& [variable, value] :
         InstalledFilesContainer::GetInstance(action).GetRecordedValues()) {
      variables.push_back(variable);
    }
  }
  return variables;
}

// Read once for each action that runs.
const std::vector<std::string>& TargetVariables(const ZORInsAction& action) {
  RunningList& running = Running();
  if (running.action != &action || running.variables.empty()) {
    running.action = &action;
    running.variables = ReadTargetVariables(action);
  }
  return running.variables;
}

// The innermost target folder that holds `path`.
std::optional<Place> PlaceOf(const ZORInsAction& action, TargetFolders& folders,
                             const std::string& path) {
  const Path file{path};
  std::optional<Place> place;
  std::size_t depth = 0;
  for (const std::string& variable : TargetVariables(action)) {
    Path folder;
    try {
      folder = folders.FolderOf(variable);
    } catch (const std::exception&) {
      continue;
    }
    if (folder.IsEmpty()) continue;
    const std::optional<std::string> name = NameInside(folder, file);
    if (!name || name->empty() || IsInRecordFolder(*name)) continue;
    if (!place || folder.GetPath().size() > depth) {
      depth = folder.GetPath().size();
      place = Place{{variable, *name}, file};
    }
  }
  return place;
}

Path ListOf(const Path& install_data, const std::string& level) {
  return install_data + level + kListFile;
}

// The list of the running level, read with the others the first time.
Results& Load(const Path& install_data) {
  RunningList& running = Running();
  if (!running.results || !(running.install_data == install_data)) {
    running.install_data = install_data;
    running.results = Read(install_data);
    running.announced.clear();
  }
  return *running.results;
}

// The list stays open while an action runs; with `finish`, it is synced and closed.
void Append(const Path& list, const std::string& lines, bool finish) {
  RunningList& running = Running();
  if (running.list && running.list_path != list.GetPath()) running.list = {};
  if (!running.list) {
    ZORInsIO::CreateDir(list.GetParent().GetPath());
    running.list = ZORInsIO::FileDescriptor::Open(
        list.GetPath(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    running.list_path = list.GetPath();
  }
  ZORInsIO::FileDescriptor& file = running.list;
  const bool written = file && (lines.empty() || file.WriteAll(lines));
  if (!(written && (!finish || (file.Sync() && file.Close())))) {
    const int reason = errno;
    file = {};
    errno = reason;
    ZORInsIO::ThrowLastError("Cannot write into ", list.GetPath());
  }
  if (finish) file = {};
}

// The records' folder of the running installation, once it has one.
std::optional<Path> InstallDataOf(TargetFolders& folders) {
  try {
    const Path target = folders.FolderOf(kTargetPathVariable);
    if (target.IsEmpty()) return std::nullopt;
    const Path install_data = target + kInstallDataFolder;
    if (!ZORInsIO::IsDirectory(install_data.GetPath())) return std::nullopt;
    return install_data;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<Result> Find(const Results& results, const Key& key) {
  const auto found = results.files.find(key);
  if (found == results.files.end()) return std::nullopt;
  return found->second;
}

bool Matches(const Result& result, const std::optional<Content>& content) {
  return content && result.written && content->hash == result.hash && content->size == result.size;
}

// Whole or not at all.
void Rewrite(const Path& list, const Results& results) {
  std::string text;
  for (const Key& key : results.working_copies) text += WorkingLine(key);
  for (const auto& [key, result] : results.files) text += ResultLine(key, result);
  ZORInsIO::CreateDir(list.GetParent().GetPath());
  if (std::string failure; !ZORInsIO::ReplaceFile(list.GetPath(), text, 0644, &failure)) {
    throw ZORInsException{DescribeUnwrittenFile(list.GetPath(), failure)};
  }
  Running() = {};
}

std::set<std::string>& KeptAsChanged() {
  static std::set<std::string> changed;
  return changed;
}

}  // namespace

void NoteWriting(const ZORInsAction& action, const std::string& path,
                 const std::vector<std::string>& working) {
  const InstallMode mode = ZORInsAction::GetInstallMode();
  if (path.empty() || !Records(mode)) return;
  TargetFolders folders{action};
  const std::optional<Path> install_data = InstallDataOf(folders);
  if (!install_data) return;
  const std::optional<Place> place = PlaceOf(action, folders, path);
  if (!place) return;
  Results& results = Load(*install_data);
  const std::string& level = action.GetMedia().GetLevelText();

  Result announced;
  announced.level = level;
  const std::optional<Content> content = ContentOf(path);
  const std::optional<Result> before = Find(results, place->key);
  // A file that this run's file action put where nothing was is made by the installation too.
  if (!ZORInsIO::GetTypeIfPresent(path) || WasInstalledAnew(path)) {
    announced.origin = Origin::kMade;
  } else if (before &&
             ((!before->written && before->level == level) || Matches(*before, content))) {
    // Still what the installation left, or what a stopped run of this level was writing.
    announced.origin = before->origin;
  } else {
    // Only an upgrade saves what it replaces.
    announced.origin = mode == InstallMode::Upgrade ? Origin::kSaved : Origin::kReplaced;
  }

  std::string lines = ResultLine(place->key, announced);
  std::vector<Key> copies;
  for (const std::string& copy : working) {
    const std::optional<Place> beside = PlaceOf(action, folders, copy);
    if (beside && !results.working_copies.contains(beside->key)) {
      lines += WorkingLine(beside->key);
      copies.push_back(beside->key);
    }
  }
  Append(ListOf(*install_data, level), lines, /*finish=*/false);
  results.files.insert_or_assign(place->key, announced);
  results.working_copies.insert(copies.begin(), copies.end());
  results.listed = true;
  Running().announced.push_back(*place);
}

void NoteWritten(const ZORInsAction& action) {
  RunningList& running = Running();
  running.action = nullptr;
  if (running.announced.empty() || !running.results) return;
  const std::vector<Place> announced = std::exchange(running.announced, {});
  const std::string& level = action.GetMedia().GetLevelText();
  std::string lines;
  for (const Place& place : announced) {
    const auto found = running.results->files.find(place.key);
    if (found == running.results->files.end()) continue;
    const std::optional<Content> content = ContentOf(place.file.GetPath());
    // A file that the action did not leave is judged by what stands there.
    if (!content) continue;
    Result& result = found->second;
    result = {.level = level,
              .written = true,
              .origin = result.origin,
              .hash = content->hash,
              .size = content->size,
              .mode = content->mode};
    lines += ResultLine(place.key, result);
  }
  Append(ListOf(running.install_data, level), lines, /*finish=*/true);
}

bool IsLeftByInstallation(const ZORInsAction& action, const std::string& path) {
  if (!Records(ZORInsAction::GetInstallMode())) return false;
  TargetFolders folders{action};
  const std::optional<Path> install_data = InstallDataOf(folders);
  if (!install_data) return false;
  const std::optional<Place> place = PlaceOf(action, folders, path);
  if (!place) return false;
  const std::optional<Result> result = Find(Load(*install_data), place->key);
  return result && result->origin != Origin::kReplaced &&
         StillHolds(*result, path, result->level == action.GetMedia().GetLevelText());
}

bool IsAnothersAtWorkingName(const ZORInsAction& action, const std::string& working) {
  if (!Records(ZORInsAction::GetInstallMode()) || !ZORInsIO::GetTypeIfPresent(working)) {
    return false;
  }
  TargetFolders folders{action};
  const std::optional<Path> install_data = InstallDataOf(folders);
  if (!install_data) return false;
  const std::optional<Place> place = PlaceOf(action, folders, working);
  return place && !Load(*install_data).working_copies.contains(place->key);
}

Results Read(const Path& install_data) { return ReadUpTo(install_data, std::nullopt); }

Results ReadUpTo(const Path& install_data, const std::optional<ZORInsVersion>& level) {
  std::vector<std::pair<ZORInsVersion, std::string>> levels;
  ZORInsIO::FindFile found{install_data.GetPath(), ZORInsIO::Type::Directory};
  for (; !found.End(); found.Next()) {
    if (auto level = ZORInsVersion::Parse(found.GetName())) {
      levels.emplace_back(std::move(*level), found.GetName());
    }
  }
  if (found.GetError() != 0 && found.GetError() != ENOENT) {
    throw ZORInsException{"Cannot list the folder " + install_data.GetPath(), found.GetError()};
  }
  std::ranges::sort(levels, {}, &std::pair<ZORInsVersion, std::string>::first);
  Results results;
  for (const auto& [version, name] : levels) {
    if (level && *level < version) break;
    const Path list = ListOf(install_data, name);
    const std::optional<std::string> text = list_file::Read(list.GetPath());
    if (!text) continue;
    results.listed = true;
    TakeIn(name, *text, results);
  }
  return results;
}

bool StillHolds(const Result& result, const std::string& file, bool unfinished) {
  return result.written ? Matches(result, ContentOf(file)) : unfinished;
}

void CarryOver(const Path& install_data, const std::string& level) {
  const Results results = Read(install_data);
  if (results.listed) Rewrite(ListOf(install_data, level), results);
}

void Compact(const Path& install_data, const std::string& level) {
  const Path list = ListOf(install_data, level);
  const std::optional<std::string> text = list_file::Read(list.GetPath());
  if (!text) return;
  Results results;
  TakeIn(level, *text, results);
  Rewrite(list, results);
}

void NoteChangedSince(const std::string& path) { KeptAsChanged().insert(path); }

const std::set<std::string>& ChangedSince() { return KeptAsChanged(); }

}  // namespace action_results
