// Installed.cmp, the summary of the products in an installation.
//
//   <Components committed="1.0">
//     <Type name="CODE">
//       <Component name="CODE\x\Server" media="CODE\x\root.media" version="1.1" description=""/>
//     </Type>
//   </Components>
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/vocabulary/version.h"

class ZORInsDB;
class ZORInsInstallData;
class ZORInsMedia;
namespace ZORInsIO {
class Path;
}

struct ZORInsInstalledComponent {
  std::string description;
  std::string media;  // The root feature of the media that installed it.
  ZORInsVersion level;
};

// Copyable. A file that cannot be read or written throws.
class ZORInsInstalledComponents {
 public:
  // By component type, then by component name. A type may have no component.
  using Table = std::map<std::string, std::map<std::string, ZORInsInstalledComponent>>;
  // From a feature name to the highest level at which it is installed.
  using InstalledFeatures = std::unordered_map<std::string, ZORInsVersion>;

  // "CODE", "QRB", "CNT" or "DOC\<language>", by the start of a product or feature name. Throws
  // std::runtime_error for any other name.
  static std::string GetComponentType(const std::string& name);
  static std::string GetDisplayName(const std::string& type, const std::string& description);
  // Whether an upgrade with `media` replaces only the products of that media, because the level is
  // made of several media. Otherwise it replaces every product of the types that it selects.
  static bool UpgradesOwnProductsOnly(const ZORInsMedia& media);

  // Merges the file into the table; a component that is held already stays.
  void Read(const std::string& path);
  // Replaces the Installed.cmp of `folder`, whole or not at all.
  void Write(const ZORInsIO::Path& folder) const;
  void Clear();

  const Table& GetTable() const { return table_; }
  // Empty when no level was committed.
  const std::string& GetCommittedLevel() const { return committed_level_; }
  void SetCommittedLevel(std::string level) { committed_level_ = std::move(level); }

  // Takes in the products of this run. `run_record` is the record of its level, which tells whether
  // features were installed outside every product.
  void AddSelectedProducts(const ZORInsDB& state, const ZORInsInstallData& run_record);
  // Rebuilds the table from records, for a rollback.
  void LoadFromInstallData(const ZORInsInstallData& records);

  // The installed features, not files. Read on first use from the databases of the installed media;
  // what cannot be read is logged and left out.
  const InstalledFeatures& GetInstalledFiles();

 private:
  Table table_;
  std::string committed_level_;
  std::string folder_;
  std::optional<InstalledFeatures> installed_features_;
};
