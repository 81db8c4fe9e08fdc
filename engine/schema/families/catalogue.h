// The family files of a media, by family and by level.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/schema/families/family.h"
#include "engine/schema/families/string_map.h"

// Holds either the GA files or the hot-fix files. A failing code leaves its reason on the error
// queue; an unknown name or a damaged file throws.
class ZORInsKtsFamily_Description_List {
 public:
  // A family need not have a hot-fix file, and one that extends another level than `ga_level` is
  // left out.
  ResultCode LoadFamilyFiles(const std::vector<std::string>& names, const std::string& folder,
                             kts::Release release, const ZORInsVersion& ga_level = {});
  ResultCode AddDescription(const std::string& name, std::shared_ptr<XML::Element> root);

  const ZORInsFakeDStringMap& GetDescriptionMap() const { return descriptions_; }
  std::shared_ptr<XML::Element> GetDescription(const std::string& name) const;
  ZORInsKtsFamily GetFamily(const std::string& name) const { return {name, GetDescription(name)}; }
  ZORInsKtsFamilyGA GetFamilyGA(const std::string& name) const {
    return {name, GetDescription(name)};
  }
  ZORInsKtsFamilyHF GetFamilyHF(const std::string& name) const {
    return {name, GetDescription(name)};
  }

  // Fails when two of the families implement one interface.
  ResultCode CheckDuplicateItf(const std::vector<std::string>& names) const;

 private:
  ZORInsFakeDStringMap descriptions_;
};

class ZORInsKtsFamilyVersion_FamilyNames_List {
 public:
  void FillFromDescriptions(const ZORInsKtsFamily_Description_List& descriptions);

  // Ascending.
  std::vector<ZORInsVersion> GetVersions() const;
  // In the order of the description map. Throws for a level that no family declares.
  const std::vector<std::string>& GetFamilyNames(const ZORInsVersion& level) const;

 private:
  std::map<ZORInsVersion, std::vector<std::string>> names_;
};
