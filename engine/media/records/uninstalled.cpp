#include "engine/media/records/uninstalled.h"

#include <string>
#include <vector>

#include "engine/media/layout.h"
#include "engine/media/records/folder_listing.h"
#include "engine/media/records/record_file.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"

namespace uninstalled {
namespace {

using folder_listing::Entry;
using ZORInsIO::Path;

constexpr char kMarkFolder[] = "uninstalled";

std::vector<Entry> List(const Path& folder) {
  return folder_listing::List(folder, ZORInsIO::kAnyType);
}

}  // namespace

void DropRecords(const Path& install_data) {
  ZORInsIO::CreateDir((install_data + kMarkFolder).GetPath());
  CompleteDrop(install_data);
}

void CompleteDrop(const Path& install_data) {
  const Path mark = install_data + kMarkFolder;
  if (!IsRecordPresent(mark.GetPath())) return;
  for (const auto& [name, path] : List(install_data)) {
    if (name != kLogFolder && name != kMarkFolder) ZORInsIO::Delete(path);
  }
  ZORInsIO::Delete(mark.GetPath());
}

}  // namespace uninstalled
