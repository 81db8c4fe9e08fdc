// A schema family: the scripts that install one part of the database schema, version by version.
//
// <family>.xml lists the general-availability (GA) versions in ascending order:
//
//   <KTSFamilyGA itf="..." transaction="" promoteUser="" vault="wqul">
//     <Version name="2">
//       <FamilyPrereqs><Family name="..."/></FamilyPrereqs>     only as the first child
//       <Install><Script name="a.kts" trigger="" promoteUser="" useVault="" vault="..."/></Install>
//       <Uninstall>...</Uninstall>                              runs before a later Install
//
// <family>_HF.xml lists the hot-fix (HF) levels on top of one GA version. There a script's name
// stands for <name>-upgrade.kts, which is run, and <name>-downgrade.kts, which is registered:
//
//   <KTSFamilyHF version="2"><Level num="1"><Script name="a"/></Level></KTSFamilyHF>
//
// Flags count by having any text, and media rely on their odd senses: `transaction` switches
// transactions off, and on a script `promoteUser` and `useVault` switch those things off.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/result_code.h"
#include "engine/schema/families/script_blocks.h"
#include "engine/vocabulary/version.h"

namespace XML {
class Element;
}

// The module of the families and of their script generator.
inline constexpr ResultModule kFamiliesModule{39};

// A version that does not parse throws as ZORInsVersion does.
class ZORInsKtsFamily {
 public:
  static std::string PathOfFile(const std::string& base_name, const std::string& folder);
  // Never null: throws ZORInsError::Exception.
  static std::shared_ptr<XML::Element> LoadFamilyFile(const std::string& base_name,
                                                      const std::string& folder);

  ZORInsKtsFamily(std::string name, std::shared_ptr<XML::Element> root);

  const std::string& GetName() const { return name_; }
  const std::set<ZORInsVersion>& GetVersions() const { return versions_; }
  // 0 when it has none.
  ZORInsVersion GetHighestVersion() const;
  // The interface that it implements; empty for none.
  std::string GetItf() const;
  // The families and interfaces of the nearest list at or below `version`.
  std::vector<std::string> GetPrereqs(const ZORInsVersion& version) const;

 protected:
  const XML::Element& root() const { return *root_; }
  ZORInsVersion VersionOf(const XML::Element& child) const;
  // Null when the file does not declare the version.
  std::shared_ptr<XML::Element> FindVersion(const ZORInsVersion& version) const;

 private:
  std::string name_;
  std::shared_ptr<XML::Element> root_;
  std::set<ZORInsVersion> versions_;
};

class ZORInsKtsFamilyGA final : public ZORInsKtsFamily {
 public:
  using ZORInsKtsFamily::ZORInsKtsFamily;

  // These hold for the family's hot fixes too.
  bool GetTransaction() const;
  bool GetPromoteUser() const;
  std::string GetVault() const;
  kts::BlockSettings GetSettings(const std::string& scripts_folder) const {
    return {GetTransaction(), GetPromoteUser(), GetVault(), scripts_folder};
  }

  // The version whose Uninstall section runs before `target` is installed; 0 for none.
  ZORInsVersion GetUninstallVersion(const ZORInsVersion& target) const;
  // A version that the file does not declare is still registered in the database.
  kts::Blocks GetInstallBlocks(const ZORInsVersion& target, const ZORInsVersion& in_database,
                               const std::string& scripts_folder) const;

 private:
  kts::Blocks GetSection(const char* name, const ZORInsVersion& version,
                         const std::string& scripts_folder) const;
};

class ZORInsKtsFamilyHF final : public ZORInsKtsFamily {
 public:
  using ZORInsKtsFamily::ZORInsKtsFamily;

  kts::Blocks GetInstallBlocks(const ZORInsVersion& level,
                               const kts::BlockSettings& settings) const;
};
