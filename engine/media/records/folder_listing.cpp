#include "engine/media/records/folder_listing.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "setupbase/io/find_file.h"

namespace folder_listing {

std::vector<Entry> List(const ZORInsIO::Path& folder, BitMask<ZORInsIO::Type> mask,
                        WhenMissing missing) {
  std::vector<Entry> entries;
  ZORInsIO::FindFile entry{folder.GetPath(), mask};
  for (; !entry.End(); entry.Next()) entries.push_back({entry.GetName(), entry.GetPath()});
  const int error = entry.GetError();
  if (error != 0 && !(error == ENOENT && missing == WhenMissing::kListEmpty)) {
    throw std::system_error{error, std::generic_category(), "Cannot list " + folder.GetPath()};
  }
  return entries;
}

std::vector<std::string> ListNames(const ZORInsIO::Path& folder, BitMask<ZORInsIO::Type> mask,
                                   WhenMissing missing) {
  std::vector<std::string> names;
  for (Entry& entry : List(folder, mask, missing)) names.push_back(std::move(entry.name));
  return names;
}

}  // namespace folder_listing
