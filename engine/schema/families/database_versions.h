// The versions of the families that the database holds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/schema/query_tool/settings.h"
#include "engine/vocabulary/version.h"

// The first number of a level: 24 for 24.3.
inline ZORInsVersion GAVersionOf(const ZORInsVersion& level) {
  return ZORInsVersion{std::to_string(level.Get(LevelNumber::kRelease))};
}

// The generator moves these versions forward as it plans; nothing here writes to the database. A
// missing tool and a version that does not parse throw.
class ZORInsKtsFamily_VersionInDB_List {
 public:
  using VersionMap = std::map<std::string, ZORInsVersion>;

  // Also throws when the tool fails.
  static VersionMap QueryVersionsInDB(const std::string& tool_folder, const kts::SuperUser& user);
  // Over all families of the database, declared or not. 0 when the tool fails.
  static ZORInsVersion QueryHighestGAVersion(const std::string& tool_folder,
                                             const kts::SuperUser& user);

  void LoadFromDB(const std::vector<std::string>& families, const std::string& tool_folder,
                  const kts::SuperUser& user);

  // 0 for a family that is not installed.
  ZORInsVersion GetVersion(const std::string& family) const;
  void SetVersion(const std::string& family, const ZORInsVersion& version) {
    versions_.insert_or_assign(family, version);
  }
  const VersionMap& GetVersionMap() const { return versions_; }

 private:
  VersionMap versions_;
};
