#include "engine/media/records/kept_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/files/action_results.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/message.h"
#include "engine/core/xml_access.h"
#include "engine/media/layout.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/trust.h"
#include "setupbase/io/whole_file.h"

namespace kept_files {
namespace {

using ZORInsIO::Path;

constexpr char kListFile[] = "KeptFiles.txt";

// Calls `visit` with the path of every entry below `folder` relative to the target, InstallData
// aside, parents before their entries; stops where it returns false. Links are not followed.
bool Walk(const std::string& folder, const std::string& relative,
          const std::function<bool(const std::string&, bool)>& visit) {
  ZORInsIO::FindFile entry{folder, ZORInsIO::kAnyType};
  for (; !entry.End(); entry.Next()) {
    if (relative.empty() && entry.GetName() == kInstallDataFolder) continue;
    const std::string name = relative.empty() ? entry.GetName() : relative + '/' + entry.GetName();
    const bool is_folder = entry.IsDirectory() && !entry.GetType().Has(ZORInsIO::Type::Link);
    if (!visit(name, is_folder)) return false;
    if (is_folder && !Walk(entry.GetPath(), name, visit)) return false;
  }
  if (entry.GetError() != 0) {
    throw ZORInsException{"Cannot list the folder " + folder, entry.GetError()};
  }
  return true;
}

// Only a list that nobody else may have written says what an uninstallation kept.
bool IsOwnList(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ZORInsIO::WhyUntrusted(status, path).empty();
}

std::set<std::string> ReadLists(const Path& logs) {
  std::set<std::string> kept;
  for (ZORInsIO::FindFile run{logs.GetPath(), ZORInsIO::Type::Directory}; !run.End(); run.Next()) {
    const std::string path = run.GetPath() + '/' + kListFile;
    const std::optional<std::string> list =
        IsOwnList(path) ? ZORInsIO::ReadWholeFile(path) : std::nullopt;
    if (!list) continue;
    std::istringstream lines{*list};
    for (std::string line; std::getline(lines, line);) kept.insert(line);
  }
  return kept;
}

// "2 files stay, as the administrator's: /t/a, /t/b." The line goes to the log and the screen.
void Tell(const std::vector<std::string>& paths, const char* one, const char* several) {
  std::string line = std::to_string(paths.size()) + (paths.size() == 1 ? one : several);
  for (const std::string& path : paths) line += path + (&path == &paths.back() ? "." : ", ");
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
  // Through the display, so that the line keeps its place among what the run shows.
  ZORInsCommunication::GetInstance().messageQueue.Push<ZORInsMessageProgressInfo>(std::move(line));
}

}  // namespace

void Report(const Path& target, const std::string& log_folder,
            const std::vector<std::string>& beside_target) {
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::string list;
  // Adds the files and the empty folders below `top` by their paths; `names` gets the names.
  const auto collect = [&](const Path& top, std::string* names) {
    std::vector<std::string> found_files;
    std::vector<std::string> found_folders;
    std::set<std::string> filled;  // Folders that hold something.
    Walk(top.GetPath(), {}, [&](const std::string& name, bool is_folder) {
      if (names != nullptr) *names += name + '\n';
      if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
        filled.insert(name.substr(0, slash));
      }
      (is_folder ? found_folders : found_files).push_back(name);
      return true;
    });
    std::erase_if(found_folders,
                  [&](const std::string& folder) { return filled.contains(folder); });
    for (const std::string& name : found_files) files.push_back((top + name).GetPath());
    for (const std::string& name : found_folders) folders.push_back((top + name).GetPath());
  };
  collect(target, &list);
  for (const std::string& folder : beside_target) {
    // One that held only installed files is gone with them.
    if (ZORInsIO::GetTypeIfPresent(folder) == ZORInsIO::Type::Directory) {
      collect(Path{folder}, nullptr);
    }
  }
  if (files.empty() && folders.empty()) return;
  std::ranges::sort(files);
  std::ranges::sort(folders);
  // Those that the installation's actions wrote are told apart: she changed each since.
  std::vector<std::string> changed;
  std::erase_if(files, [&](const std::string& file) {
    if (!action_results::ChangedSince().contains(file)) return false;
    changed.push_back(file);
    return true;
  });
  if (!files.empty()) {
    Tell(files, " file stays, as the administrator's: ", " files stay, as the administrator's: ");
  }
  if (!changed.empty()) {
    Tell(changed,
         " file that an action of the installation wrote stays, as the administrator's, who "
         "changed it since: ",
         " files that actions of the installation wrote stay, as the administrator's, who changed "
         "them since: ");
  }
  if (!folders.empty()) {
    Tell(folders, " empty folder stays, as the administrator's: ",
         " empty folders stay, as the administrator's: ");
  }
  // Named above first: without the list, a later installation refuses the folder as not empty.
  const std::string path = (Path{log_folder} + kListFile).GetPath();
  constexpr mode_t kListMode = 0644;
  if (std::string failure; !ZORInsIO::ReplaceFile(path, list, kListMode, &failure)) {
    std::string line = DescribeUnwrittenFile(path, failure) + ": a later installation into " +
                       target.GetPath() + " takes the folder for one that is not empty.";
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors, line);
    ZORInsCommunication::GetInstance().messageQueue.Push<ZORInsMessageProgressInfo>(
        std::move(line));
  }
}

bool HoldsOnlyKeptFiles(const Path& target) {
  try {
    const std::set<std::string> kept = ReadLists(target + kInstallDataFolder + kLogFolder);
    return Walk(target.GetPath(), {},
                [&](const std::string& name, bool) { return kept.contains(name); });
  } catch (const std::exception&) {
    return false;  // What cannot be read may hold anything.
  }
}

}  // namespace kept_files
