// The whole listing of a folder of the records, for the steps that move or delete all of it.
#pragma once

#include <string>
#include <vector>

#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"

namespace folder_listing {

struct Entry {
  std::string name;
  // As found on disk, where a backslash is an ordinary character.
  std::string path;
};

enum class WhenMissing { kFail, kListEmpty };

// The entries whose type shares a bit with the mask, unsorted. A folder that cannot be read throws
// std::system_error, and so does a missing one unless it is to list as empty: a step that went on
// with part of a listing would leave the records half in one place and half in another.
std::vector<Entry> List(const ZORInsIO::Path& folder, BitMask<ZORInsIO::Type> mask,
                        WhenMissing missing = WhenMissing::kFail);

// The same, names only.
std::vector<std::string> ListNames(const ZORInsIO::Path& folder, BitMask<ZORInsIO::Type> mask,
                                   WhenMissing missing = WhenMissing::kFail);

}  // namespace folder_listing
