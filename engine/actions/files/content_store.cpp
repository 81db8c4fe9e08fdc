// Copies the archives of a media into a cache. The media's cafs.data says where each goes, in one
// line a feature, with blanks between the fields:
//
//   feature  mark  size  folder
//
// The mark "null" stands for a feature without an archive. `folder` lies below the cache.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/actions/files/errors.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/volumes.h"
#include "engine/media/layout.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/text/streams.h"
#include "setupbase/text/strings.h"

namespace {

using ZORInsIO::Path;

enum Field { kFeature, kMark, kSize, kFolder, kFieldCount };

struct CafsEntry {
  std::string mark;
  std::string folder;
};

std::unordered_map<std::string, CafsEntry>& CafsIndex() {
  static std::unordered_map<std::string, CafsEntry> index;
  return index;
}

bool LoadCafsIndex(const std::string& path) {
  if (!CafsIndex().empty()) return true;
  const std::optional<std::vector<std::string>> lines = ZORInsIO::ReadLines(path);
  if (!lines) return false;
  for (const std::string& line : *lines) {
    const std::vector<std::string> fields = ZORInsString::Split(line, ' ', /*keep_empty=*/false);
    if (fields.size() < kFieldCount) continue;
    CafsIndex().try_emplace(fields[kFeature], CafsEntry{fields[kMark], fields[kFolder]});
  }
  return true;
}

const CafsEntry& GetCafsEntry(const std::string& feature) {
  const auto found = CafsIndex().find(feature);
  if (found == CafsIndex().end()) {
    throw std::runtime_error{"Feature \"" + feature + "\" does not exist in the cafs.data file."};
  }
  return found->second;
}

}  // namespace

ResultCode ZORInsActionFile::FillCache(const std::string& cache_folder) {
  SetReturnCodeElement(nullptr);
  const std::string index = (Path{GetEnv("VEKInst")} + "cafs.data").GetPath();
  if (!LoadCafsIndex(index)) return Fail("cafs.data file not found: " + index);
  const CafsEntry& entry = GetCafsEntry(GetFeatureName());
  if (entry.mark == "null") return Success();

  const std::string name = entry.folder + Path::SepC + GetFeatureName() + kArchiveExtension;
  const std::optional<Path> copy = JoinInside(Path{cache_folder}, name);
  if (!copy) return Fail(DescribeEscape(name, cache_folder));
  const std::string archive = GetArchivePath(*this).GetPath();
  try {
    ZORInsIO::Copy(archive, copy->GetPath());
  } catch (const std::exception& error) {
    return Fail("Cannot copy " + archive + " to " + copy->GetPath() + ": " + error.what(),
                kMissingArchive);
  }
  return Success();
}
