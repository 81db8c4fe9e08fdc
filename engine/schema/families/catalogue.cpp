#include "engine/schema/families/catalogue.h"

#include <unordered_set>

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "setupbase/io/file_system.h"
#include "setupbase/xml/element.h"

namespace {

constexpr ResultModule kCatalogue{40};

ResultCode Fail(std::string reason) {
  ZORInsErrorQueue::Push(std::move(reason), ZORInsErrorQueue::Tech);
  return kCatalogue.Error();
}

}  // namespace

ResultCode ZORInsKtsFamily_Description_List::LoadFamilyFiles(const std::vector<std::string>& names,
                                                             const std::string& folder,
                                                             kts::Release release,
                                                             const ZORInsVersion& ga_level) {
  const bool hot_fix = release == kts::Release::kHotFix;
  for (const std::string& name : names) {
    const std::string base_name = hot_fix ? name + "_HF" : name;
    const std::string path = ZORInsKtsFamily::PathOfFile(base_name, folder);
    if (!ZORInsIO::Exists(path)) {
      if (hot_fix) continue;
      return Fail("KTSFamily file not found:\n  " + path);
    }
    const auto root = ZORInsKtsFamily::LoadFamilyFile(base_name, folder);
    if (hot_fix && ZORInsVersion{root->GetAttributeValue("version")} != ga_level) continue;
    if (const ResultCode result = AddDescription(name, root); !IsSuccess(result)) return result;
  }
  return kCatalogue.Success();
}

ResultCode ZORInsKtsFamily_Description_List::AddDescription(const std::string& name,
                                                            std::shared_ptr<XML::Element> root) {
  if (descriptions_.Contains(name)) return Fail("Error: duplicate KTSFamily name: " + name);
  descriptions_.Put(name, std::move(root));
  return kCatalogue.Success();
}

std::shared_ptr<XML::Element> ZORInsKtsFamily_Description_List::GetDescription(
    const std::string& name) const {
  if (const auto* root = descriptions_.Lookup(name)) return *root;
  throw ZORInsError::Exception{"Cannot find description for KTS Family " + name,
                               kCatalogue.Error()};
}

ResultCode ZORInsKtsFamily_Description_List::CheckDuplicateItf(
    const std::vector<std::string>& names) const {
  std::unordered_set<std::string> seen;
  for (const std::string& name : names) {
    const std::string interface = GetFamily(name).GetItf();
    if (!interface.empty() && !seen.insert(interface).second) {
      return Fail("Duplicate KTS Family implementation of the same KTS Family interface:\n" +
                  interface);
    }
  }
  return kCatalogue.Success();
}

void ZORInsKtsFamilyVersion_FamilyNames_List::FillFromDescriptions(
    const ZORInsKtsFamily_Description_List& descriptions) {
  names_.clear();
  for (const auto& [name, root] : descriptions.GetDescriptionMap().GetEntries()) {
    const ZORInsKtsFamily family{name, root};
    for (const ZORInsVersion& version : family.GetVersions()) names_[version].push_back(name);
  }
}

std::vector<ZORInsVersion> ZORInsKtsFamilyVersion_FamilyNames_List::GetVersions() const {
  std::vector<ZORInsVersion> versions;
  for (const auto& [version, names] : names_) versions.push_back(version);
  return versions;
}

const std::vector<std::string>& ZORInsKtsFamilyVersion_FamilyNames_List::GetFamilyNames(
    const ZORInsVersion& level) const {
  if (const auto found = names_.find(level); found != names_.end()) return found->second;
  throw ZORInsError::Exception{
      "Version " + level.GetText() + " not found in _KtsFamilyVersion_FamilyNames_Map!",
      kFamiliesModule.Error()};
}
