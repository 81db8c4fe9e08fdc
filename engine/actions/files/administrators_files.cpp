#include "engine/actions/files/administrators_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/action.h"
#include "engine/actions/files/backups.h"
#include "engine/actions/files/errors.h"
#include "engine/actions/files/file_hash.h"
#include "engine/actions/files/list_file.h"
#include "engine/actions/files/target_folders.h"
#include "engine/actions/files/zip_file.h"
#include "engine/core/logs/loggers.h"
#include "engine/media/layout.h"
#include "engine/vocabulary/version.h"
#include "platform/bundles/resources.h"
#include "platform/zip/archive.h"
#include "platform/zip/entry.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/whole_file.h"

namespace administrators_files {
namespace {

using ZORInsIO::Path;

// What is known of a file that an upgrade saved: no record of the installation knew it, so it may
// be the administrator's, or one that a configuration action wrote.
constexpr char kUnknownToRecords[] =
    ", which an upgrade replaced and no record of the installation knows (the administrator's, or "
    "one that an action wrote), ";

std::string Escape(const std::string& name) {
  std::string escaped;
  for (const char c : name) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string Unescape(const std::string& text) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      name += text[++i] == 'n' ? '\n' : text[i];
    } else {
      name += text[i];
    }
  }
  return name;
}

// The names of each variable's folder that `list` holds: none when it is missing. Throws, naming
// the list, when it cannot be read.
Names ReadList(const Path& list) {
  Names names;
  const std::string text = list_file::Read(list.GetPath()).value_or("");
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;  // A line that a kill cut short names nothing.
    names[line.substr(0, tab)].push_back(Unescape(line.substr(tab + 1)));
  }
  return names;
}

// The level folders of `backup_folder`, the oldest first; none when it is missing. Throws when it
// cannot be read, which must not pass for a folder that holds nothing to give back.
std::vector<Path> ListLevels(const Path& backup_folder) {
  std::vector<std::pair<ZORInsVersion, Path>> levels;
  ZORInsIO::FindFile found{backup_folder.GetPath(), ZORInsIO::Type::Directory};
  for (; !found.End(); found.Next()) {
    if (auto level = ZORInsVersion::Parse(found.GetName())) {
      levels.emplace_back(std::move(*level), Path{found.GetPath()});
    }
  }
  if (found.GetError() != 0 && found.GetError() != ENOENT) {
    throw ZORInsException{"Cannot list the folder " + backup_folder.GetPath(), found.GetError()};
  }
  std::ranges::sort(levels, {}, &std::pair<ZORInsVersion, Path>::first);
  std::vector<Path> folders;
  for (auto& [level, folder] : levels) folders.push_back(std::move(folder));
  return folders;
}

std::string WithoutTrailingSeparator(std::string name) {
  while (name.ends_with(Path::SepC)) name.pop_back();
  return name;
}

// Throws, naming the list, when the line cannot be written (or, with `sync`, made to last).
void AppendLine(const Path& list, const std::string& variable, const std::string& name, bool sync) {
  list_file::Append(list.GetPath(), variable + '\t' + Escape(name) + '\n', sync);
}

// The words of `error` without the line end that some carry.
std::string Reason(const std::exception& error) {
  std::string reason = error.what();
  while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) {
    reason.pop_back();
  }
  return reason;
}

void Tell(const std::string& line) {
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
  ZORInsAction::ProgressAddInfo(line);
}

// Without `elsewhere`, a place that something has taken counts as one that the entry is back in.
class Return {
 public:
  Return(TargetFolders& folders, std::optional<Path> elsewhere, bool writer_killed = false,
         std::optional<Path> given_back = std::nullopt)
      : folders_{folders},
        elsewhere_{std::move(elsewhere)},
        writer_killed_{writer_killed},
        given_back_{std::move(given_back)},
        back_already_{given_back_ ? ReadGivenBack(folders, *given_back_)
                                  : std::set<std::string>{}} {}

  // What could not be put anywhere, each as its place in quotes and why.
  const std::vector<std::string>& GetUnreturned() const { return unreturned_; }
  void Unreturned(const Path& place, const std::exception& error) {
    unreturned_.push_back('"' + place.GetPath() + "\" (" + Reason(error) + ')');
  }

  // A list that cannot be read leaves its entries in the archives, named as not given back.
  bool Level(const Path& level_folder, const Names& also = {}, const Names& passed_over = {}) {
    level_ = level_folder.GetFileName();
    const Path list = level_folder + kListFile;
    Names listed;
    try {
      listed = ReadList(list);
    } catch (const std::exception& error) {
      LogFileError(error.what());
      Unreturned(list, error);
      return false;
    }
    for (const auto& [variable, names] : also) {
      listed[variable].insert(listed[variable].end(), names.begin(), names.end());
    }
    for (const auto& [variable, names] : passed_over) {
      const auto of_variable = listed.find(variable);
      if (of_variable == listed.end()) continue;
      std::erase_if(of_variable->second, [&passed = names](const std::string& name) {
        return std::ranges::find(passed, name) != passed.end();
      });
    }
    bool complete = true;
    for (const auto& [variable, names] : listed) {
      const Path archive = level_folder + (variable + kArchiveExtension);
      // One that cannot be looked at is opened all the same, which names why it cannot be read.
      bool present = true;
      try {
        present = ZORInsIO::GetTypeIfPresent(archive.GetPath()).has_value();
      } catch (const std::exception&) {
      }
      if (present) complete &= Archive(archive, variable, names);
    }
    return complete;
  }

 private:
  bool Archive(const Path& archive_path, const std::string& variable,
               const std::vector<std::string>& names) {
    try {
      // What a killed upgrade saved lacks the archive's directory, which its entries give.
      if (writer_killed_) {
        ZORInsZipFile::CheckResult(
            VEKSysZipFile{}.OpenZip(archive_path.GetPath(), ZipMode::kReadBackup),
            archive_path.GetPath(), "OpenZip");
      }
      ZORInsZipFile archive{archive_path.GetPath()};
      std::map<std::string, ZORInsZipFile::Entry> entries;
      for (ZORInsZipFile::Entry& entry : archive.BrowseZip()) {
        entries.emplace(WithoutTrailingSeparator(entry.name), std::move(entry));
      }
      bool complete = true;
      entries_ = &entries;
      // The file action and another action of the upgrade may both list a file.
      std::set<std::string> done;
      for (const std::string& name : names) {
        const auto entry = entries.find(WithoutTrailingSeparator(name));
        if (entry == entries.end() || !done.insert(entry->first).second) continue;
        complete &= Entry(archive, entry->second, variable);
      }
      entries_ = nullptr;
      return complete;
    } catch (const std::exception& error) {
      entries_ = nullptr;
      LogFileError("The administrator's files saved in " + archive_path.GetPath() +
                   " cannot be given back: " + error.what());
      Unreturned(archive_path, error);
      return false;
    }
  }

  bool Entry(ZORInsZipFile& archive, const ZORInsZipFile::Entry& entry,
             const std::string& variable) {
    try {
      const Path place = folders_.Require(variable, entry.name);
      const bool taken = ZORInsIO::GetTypeIfPresent(place.GetPath()).has_value();
      if (!taken) {
        // Listed first: from here on, nothing takes the place for an installed file's.
        if (given_back_) AppendLine(*given_back_, variable, entry.name, /*sync=*/true);
        MakeFoldersOnTheWay(archive, variable, place);
        Put(archive, entry, folders_.FolderOf(variable), place);
        // A folder's entry holds only its mode.
        if (entry.kind != ZipEntryKind::kFolder) {
          Tell("File \"" + place.GetPath() + "\"" + kUnknownToRecords + "is back in its place.");
        }
        return true;
      }
      // A folder in its place holds more than the entry.
      if (!elsewhere_ || entry.kind == ZipEntryKind::kFolder) return true;
      // An earlier run that was stopped gave it back; where two levels saved a version of the
      // file, the place holds one of them, and the other is kept.
      if (back_already_.contains(place.GetPath()) && Holds(place, archive, entry)) {
        Tell("File \"" + place.GetPath() + "\"" + kUnknownToRecords + "is back in its place.");
        return true;
      }
      const Path folder = *elsewhere_ + variable;
      // Two levels may each have saved a version of the file: the later one is kept beside the
      // earlier under its level's name.
      Path kept = folder + entry.name;
      if (ZORInsIO::GetTypeIfPresent(kept.GetPath())) kept = folder + (entry.name + '.' + level_);
      Put(archive, entry, folder, kept);
      Tell("File \"" + place.GetPath() + "\"" + kUnknownToRecords +
           "cannot go back, as something else is in its place, so it is kept as \"" +
           kept.GetPath() + "\".");
      return true;
    } catch (const std::exception& error) {
      LogFileError("The administrator's file \"" + entry.name + "\" of " + variable +
                   ", which an upgrade saved, cannot be given back: " + error.what());
      Unreturned(folders_.Resolve(variable, entry.name).value_or(Path{variable} + entry.name),
                 error);
      return false;
    }
  }

  // Whether `place` holds what the entry saved: for a file, its content.
  static bool Holds(const Path& place, ZORInsZipFile& archive, const ZORInsZipFile::Entry& entry) {
    if (entry.kind != ZipEntryKind::kFile) return true;
    struct stat status;
    if (lstat(place.GetPath().c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) != entry.size) {
      return false;
    }
    return FileHasher{}.Hash(place.GetPath()) == archive.HashEntry(entry.name, entry.size);
  }

  // A folder that the upgrade saved on the way to the file comes back with its mode: the removal of
  // the installed files took it away when it held only those.
  void MakeFoldersOnTheWay(ZORInsZipFile& archive, const std::string& variable, const Path& place) {
    const Path& top = folders_.FolderOf(variable);
    std::vector<Path> missing;
    for (Path folder = place.GetParent();
         NameInside(top, folder) && !ZORInsIO::GetTypeIfPresent(folder.GetPath());
         folder = folder.GetParent()) {
      missing.push_back(folder);
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
      const auto saved = entries_->find(NameInside(top, *folder).value());
      if (saved != entries_->end() && saved->second.kind == ZipEntryKind::kFolder) {
        archive.ExtractSaved(top.GetPath(), saved->second.name);
      } else {
        ZORInsIO::CreateDir(folder->GetPath());
      }
    }
  }

  static void Put(ZORInsZipFile& archive, const ZORInsZipFile::Entry& entry, const Path& folder,
                  const Path& place) {
    ZORInsIO::CreateDir(place.GetParent().GetPath());
    if (entry.kind == ZipEntryKind::kFile) {
      archive.ExtractFile(entry.name, place.GetPath(), entry.size, entry.time, entry.permissions);
    } else {
      archive.ExtractSaved(folder.GetPath(), entry.name);
    }
  }

  TargetFolders& folders_;
  const std::optional<Path> elsewhere_;
  std::string level_;  // Of the level folder whose entries are given back.
  const std::map<std::string, ZORInsZipFile::Entry>* entries_ = nullptr;  // Of the open archive.
  const bool writer_killed_;
  const std::optional<Path> given_back_;
  const std::set<std::string> back_already_;
  std::vector<std::string> unreturned_;
};

void ListKeptBelow(const Path& folder, const std::string& variable, const std::string& name,
                   std::vector<Kept>& kept) {
  ZORInsIO::FindFile entry{folder.GetPath(), ZORInsIO::kAnyType};
  for (; !entry.End(); entry.Next()) {
    const std::string below = name.empty() ? entry.GetName() : name + Path::SepC + entry.GetName();
    if (entry.IsDirectory() && !entry.GetType().Has(ZORInsIO::Type::Link)) {
      ListKeptBelow(Path{entry.GetPath()}, variable, below, kept);
    } else {
      kept.push_back({.path = entry.GetPath(), .variable = variable, .name = below});
    }
  }
  if (entry.GetError() != 0) {
    throw ZORInsException{"Cannot list the folder " + folder.GetPath(), entry.GetError()};
  }
}

}  // namespace

std::vector<Kept> ListKept(const Path& folder) {
  std::vector<Kept> kept;
  ZORInsIO::FindFile variable{folder.GetPath(), ZORInsIO::Type::Directory};
  for (; !variable.End(); variable.Next()) {
    ListKeptBelow(Path{variable.GetPath()}, variable.GetName(), {}, kept);
  }
  if (variable.GetError() != 0) {
    throw ZORInsException{"Cannot list the folder " + folder.GetPath(), variable.GetError()};
  }
  return kept;
}

std::vector<std::string> GiveBackKept(TargetFolders& folders, const Path& folder,
                                      const Path& given_back) {
  std::vector<Kept> kept;
  try {
    if (!ZORInsIO::GetTypeIfPresent(folder.GetPath())) return {};
    kept = ListKept(folder);
  } catch (const std::exception& error) {
    LogFileError(error.what());
    Tell("The administrator's files that an upgrade replaced are kept in \"" + folder.GetPath() +
         "\".");
    return {'"' + folder.GetPath() + "\" (" + Reason(error) + ')'};
  }
  std::vector<std::string> unreturned;
  for (const Kept& file : kept) {
    // Entries of the bundle that a commit kept as files stay where they are.
    if (file.variable == ZORSysRscGetBundleName()) {
      Tell("An entry of the resource bundle that an upgrade replaced is kept as \"" + file.path +
           "\".");
      continue;
    }
    std::string why;
    try {
      const Path place = folders.Require(file.variable, file.name);
      if (!ZORInsIO::GetTypeIfPresent(place.GetPath())) {
        AppendLine(given_back, file.variable, file.name, /*sync=*/true);
        ZORInsIO::CreateDir(place.GetParent().GetPath());
        ZORInsIO::Rename(file.path, place.GetPath());
        Tell("File \"" + place.GetPath() + "\"" + kUnknownToRecords + "is back in its place.");
        continue;
      }
    } catch (const std::exception& error) {
      LogFileError(error.what());
      why = Reason(error);
      unreturned.push_back('"' + file.path + "\" (" + why + ')');
    }
    Tell("A file that an upgrade replaced and no record of the installation knows is kept as \"" +
         file.path + "\"" + (why.empty() ? "" : ", as it cannot go back (" + why + ')') + '.');
  }
  return unreturned;
}

Path KeptFilesFolder(const Path& install_data) {
  const Path log_folder{ZORInsLoggers::GetLogFolder()};
  if (NameInside(install_data, log_folder)) return log_folder + kSavedFilesFolder;
  return install_data + kLogFolder + log_folder.GetFileName() + kSavedFilesFolder;
}

void Note(const Path& level_folder, const std::string& variable, const std::string& name) {
  MakeLevelFolder(level_folder);
  AppendLine(level_folder + kListFile, variable, name, /*sync=*/false);
}

std::set<std::string> ReadGivenBack(TargetFolders& folders, const Path& given_back) {
  std::set<std::string> places;
  for (const auto& [variable, names] : ReadList(given_back)) {
    for (const std::string& name : names) {
      if (const std::optional<Path> place = folders.Resolve(variable, name)) {
        places.insert(place->GetPath());
      }
    }
  }
  return places;
}

std::vector<std::string> GiveBack(TargetFolders& folders, const Path& backup_folder,
                                  const Path& elsewhere, bool writer_killed,
                                  const std::optional<Path>& given_back,
                                  const std::map<std::string, Names>& also) {
  std::optional<Return> made;
  try {
    made.emplace(folders, elsewhere, writer_killed, given_back);
  } catch (const std::exception& error) {
    // Without the list of what is back already, a file in its place could pass for another's.
    LogFileError(error.what());
    return {'"' + given_back.value_or(backup_folder).GetPath() + "\" (" + error.what() + ')'};
  }
  Return& giving = *made;
  std::vector<Path> levels;
  try {
    levels = ListLevels(backup_folder);
  } catch (const std::exception& error) {
    LogFileError(error.what());
    giving.Unreturned(backup_folder, error);
  }
  for (const Path& level : levels) {
    const auto of_level = also.find(level.GetFileName());
    giving.Level(level, of_level == also.end() ? Names{} : of_level->second);
  }
  return giving.GetUnreturned();
}

std::vector<std::string> GiveBackLevel(TargetFolders& folders, const Path& level_folder,
                                       const Path& elsewhere, bool writer_killed, const Names& also,
                                       const Names& passed_over) {
  Return giving{folders, elsewhere, writer_killed};
  giving.Level(level_folder, also, passed_over);
  return giving.GetUnreturned();
}

std::string NameUnreturned(const std::vector<std::string>& unreturned) {
  constexpr std::size_t kNamed = 5;
  std::string text;
  for (std::size_t i = 0; i < std::min(unreturned.size(), kNamed); ++i) {
    text += (i == 0 ? "" : ", ") + unreturned[i];
  }
  if (unreturned.size() > kNamed) {
    text += " and " + std::to_string(unreturned.size() - kNamed) + " more";
  }
  return text;
}

bool PutBack(TargetFolders& folders, const Path& level_folder) {
  if (!Return{folders, std::nullopt}.Level(level_folder)) return false;
  if (ZORInsIO::DeleteIfPresent((level_folder + kListFile).GetPath())) return true;
  LogFileError("Cannot delete " + (level_folder + kListFile).GetPath());
  return false;
}

}  // namespace administrators_files
