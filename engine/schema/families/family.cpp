#include "engine/schema/families/family.h"

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/text/streams.h"
#include "setupbase/xml/element.h"
#include "setupbase/xml/parser.h"

namespace {

constexpr char kInstall[] = "Install";
constexpr char kUninstall[] = "Uninstall";

std::shared_ptr<XML::Element> FindChild(const XML::Element& parent, const char* name) {
  for (const auto& child : parent.GetChildren()) {
    if (child->GetName() == name) return child;
  }
  return nullptr;
}

[[noreturn]] void Refuse(const std::string& reason) {
  throw ZORInsError::Exception{reason, kFamiliesModule.Error()};
}

}  // namespace

std::string ZORInsKtsFamily::PathOfFile(const std::string& base_name, const std::string& folder) {
  return ZORInsIO::Path::NormalizePathSeparator(folder + '/' + base_name + ".xml");
}

std::shared_ptr<XML::Element> ZORInsKtsFamily::LoadFamilyFile(const std::string& base_name,
                                                              const std::string& folder) {
  const std::string path = PathOfFile(base_name, folder);
  if (!ZORInsIO::Exists(path)) Refuse("Cannot find file: " + path);
  std::shared_ptr<XML::Element> root;
  try {
    auto file = ZORInsIO::GetInputFileStream(path);
    root = XML::Parser{file}.Parse()->GetRootElement();
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::Tech);
    Refuse("Cannot parse file: " + path);
  }
  if (!root) Refuse("Empty XML file: " + path);
  return root;
}

ZORInsKtsFamily::ZORInsKtsFamily(std::string name, std::shared_ptr<XML::Element> root)
    : name_{std::move(name)}, root_{std::move(root)} {
  for (const auto& child : root_->GetChildren()) versions_.insert(VersionOf(*child));
}

ZORInsVersion ZORInsKtsFamily::GetHighestVersion() const {
  return versions_.empty() ? ZORInsVersion{"0"} : *versions_.rbegin();
}

std::string ZORInsKtsFamily::GetItf() const { return root_->GetAttributeValue("itf"); }

std::vector<std::string> ZORInsKtsFamily::GetPrereqs(const ZORInsVersion& version) const {
  std::vector<std::string> names;
  for (const auto& element : root_->GetChildren()) {
    const ZORInsVersion declared = VersionOf(*element);
    const auto sections = element->GetChildren();
    if (declared <= version && !sections.empty() && sections[0]->GetName() == "FamilyPrereqs") {
      names.clear();
      for (const auto& entry : sections[0]->GetChildren()) {
        names.push_back(entry->GetAttributeValue("name"));
      }
    }
    if (declared == version) break;
  }
  return names;
}

ZORInsVersion ZORInsKtsFamily::VersionOf(const XML::Element& child) const {
  if (root_->GetName() == "KTSFamilyGA") return ZORInsVersion{child.GetAttributeValue("name")};
  return ZORInsVersion{root_->GetAttributeValue("version") + '.' + child.GetAttributeValue("num")};
}

std::shared_ptr<XML::Element> ZORInsKtsFamily::FindVersion(const ZORInsVersion& version) const {
  for (const auto& element : root_->GetChildren()) {
    if (VersionOf(*element) == version) return element;
  }
  return nullptr;
}

bool ZORInsKtsFamilyGA::GetTransaction() const {
  return root().GetAttributeValue("transaction").empty();
}

bool ZORInsKtsFamilyGA::GetPromoteUser() const {
  return !root().GetAttributeValue("promoteUser").empty();
}

std::string ZORInsKtsFamilyGA::GetVault() const {
  return root().GetAttributeValue("vault", "wqul");
}

ZORInsVersion ZORInsKtsFamilyGA::GetUninstallVersion(const ZORInsVersion& target) const {
  const ZORInsVersion none{"0"};
  ZORInsVersion result = none;
  for (const auto& element : root().GetChildren()) {
    const ZORInsVersion version = VersionOf(*element);
    if (version >= target) break;
    if (FindChild(*element, kUninstall)) {
      result = version;
    } else if (FindChild(*element, kInstall)) {
      result = none;
    }
  }
  return result;
}

kts::Blocks ZORInsKtsFamilyGA::GetInstallBlocks(const ZORInsVersion& target,
                                                const ZORInsVersion& in_database,
                                                const std::string& scripts_folder) const {
  const ZORInsVersion none;
  const kts::Blocks install = GetSection(kInstall, target, scripts_folder);
  kts::Blocks work;
  if (!install.texts.empty() && in_database != none) {
    const ZORInsVersion former = GetUninstallVersion(target);
    if (former != none) work = GetSection(kUninstall, former, scripts_folder);
  }
  work.Append(install);
  return kts::AnnounceAndRegister(GetName(), target.GetText(), work);
}

kts::Blocks ZORInsKtsFamilyGA::GetSection(const char* name, const ZORInsVersion& version,
                                          const std::string& scripts_folder) const {
  const auto element = FindVersion(version);
  const auto section = element ? FindChild(*element, name) : nullptr;
  if (!section) return {};
  return kts::WriteScriptBlock(*section, GetSettings(scripts_folder), kts::Release::kGA);
}

kts::Blocks ZORInsKtsFamilyHF::GetInstallBlocks(const ZORInsVersion& level,
                                                const kts::BlockSettings& settings) const {
  const auto element = FindVersion(level);
  return kts::AnnounceAndRegister(
      GetName(), level.GetText(),
      element ? kts::WriteScriptBlock(*element, settings, kts::Release::kHotFix) : kts::Blocks{});
}
