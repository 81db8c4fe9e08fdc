#include "engine/schema/families/ordering.h"

#include <unordered_map>
#include <unordered_set>

#include "engine/core/exception.h"

namespace {

class LevelOrdering {
 public:
  LevelOrdering(const ZORInsVersion& level, const std::vector<std::string>& families,
                const ZORInsKtsFamily_Description_List& ga_files,
                const ZORInsKtsFamily_VersionInDB_List& database)
      : ga_version_{GAVersionOf(level)},
        ga_files_{ga_files},
        database_{database},
        in_level_{families.begin(), families.end()} {
    for (const std::string& family : families) {
      implementers_.emplace(ga_files.GetFamily(family).GetItf(), family);
    }
  }

  void AddPrereqsThenAddThisR(const std::string& family, int depth) {
    // This is what ends a cycle.
    constexpr int kMaxDepth = 300;
    if (visited_.contains(family)) return;
    if (depth > kMaxDepth) {
      Refuse("max recurses reached\n(version: " + ga_version_.GetText() +
             "; KTS Family: " + family + ')');
    }
    for (const std::string& needed : ga_files_.GetFamily(family).GetPrereqs(ga_version_)) {
      if (!visited_.contains(needed)) AddPrereqsThenAddThisR(ProviderOf(needed, family), depth + 1);
    }
    if (visited_.insert(family).second && in_level_.contains(family)) ordered_.push_back(family);
  }

  std::vector<std::string> Finish() && { return std::move(ordered_); }

 private:
  [[noreturn]] static void Refuse(const std::string& reason) {
    throw ZORInsError::Exception{"AddPrereqsThenAddThisR(): " + reason, kFamiliesModule.Error()};
  }

  std::string ProviderOf(const std::string& needed, const std::string& family) const {
    if (in_level_.contains(needed)) return needed;
    const std::string subject = "In version " + ga_version_.GetText() + ", KTS Family " + family;
    if (const auto implementer = implementers_.find(needed); implementer != implementers_.end()) {
      if (implementer->second == family) Refuse(subject + " has a prereq on itself via itf.");
      return implementer->second;
    }
    if (!IsInDatabase(needed)) {
      Refuse(subject + " prereqs KTS Family " + needed + ", which is not found.");
    }
    return needed;
  }

  // At this level, or at the last one that the family has.
  bool IsInDatabase(const std::string& family) const {
    const ZORInsVersion installed = database_.GetVersion(family);
    if (installed == ZORInsVersion{}) return false;
    return installed >= ga_version_ ||
           GAVersionOf(installed) == ga_files_.GetFamily(family).GetHighestVersion();
  }

  const ZORInsVersion ga_version_;
  const ZORInsKtsFamily_Description_List& ga_files_;
  const ZORInsKtsFamily_VersionInDB_List& database_;
  const std::unordered_set<std::string> in_level_;
  std::unordered_map<std::string, std::string> implementers_;  // The first of each interface.
  std::unordered_set<std::string> visited_;
  std::vector<std::string> ordered_;
};

}  // namespace

std::vector<std::string> OrderFamiliesByPrereqs(const ZORInsVersion& level,
                                                const std::vector<std::string>& families,
                                                const ZORInsKtsFamily_Description_List& ga_files,
                                                const ZORInsKtsFamily_VersionInDB_List& database) {
  LevelOrdering ordering{level, families, ga_files, database};
  for (const std::string& family : families) ordering.AddPrereqsThenAddThisR(family, /*depth=*/0);
  return std::move(ordering).Finish();
}
