#include "engine/media/records/uninstalled.h"

#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "engine/media/layout.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/find_file.h"

namespace uninstalled {
namespace {

using ZORInsIO::Path;

constexpr char kMarkFolder[] = "uninstalled";

struct Entry {
  std::string name;
  // As found on disk, where a backslash is an ordinary character.
  std::string path;
};

std::vector<Entry> List(const Path& folder) {
  std::vector<Entry> entries;
  ZORInsIO::FindFile entry{folder.GetPath(), ZORInsIO::kAnyType};
  for (; !entry.End(); entry.Next()) entries.push_back({entry.GetName(), entry.GetPath()});
  if (entry.GetError() != 0) {
    throw std::system_error{entry.GetError(), std::generic_category(),
                            "Cannot list " + folder.GetPath()};
  }
  return entries;
}

}  // namespace

void DropRecords(const Path& install_data) {
  ZORInsIO::CreateDir((install_data + kMarkFolder).GetPath());
  CompleteDrop(install_data);
}

void CompleteDrop(const Path& install_data) {
  const Path mark = install_data + kMarkFolder;
  if (!ZORInsIO::Exists(mark.GetPath())) return;
  for (const auto& [name, path] : List(install_data)) {
    if (name != kLogFolder && name != kMarkFolder) ZORInsIO::Delete(path);
  }
  ZORInsIO::Delete(mark.GetPath());
}

bool HoldsOnlyLogs(const Path& install_data) {
  try {
    const std::vector<Entry> entries = List(install_data);
    return entries.size() == 1 && entries.front().name == kLogFolder &&
           ZORInsIO::IsDirectory(entries.front().path);
  } catch (const std::exception&) {
    return false;  // What cannot be read may hold anything.
  }
}

}  // namespace uninstalled
