#include "engine/media/records/installed_components.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include "engine/core/flag_text.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/xml_access.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/records/install_data.h"
#include "engine/media/records/record_file.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/select_product.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/path.h"
#include "setupbase/io/system_info.h"
#include "setupbase/text/strings.h"
#include "setupbase/xml/element.h"

namespace {

using ComponentsOfType = ZORInsInstalledComponents::Table::mapped_type;
using ZORInsIO::Path;

constexpr ResultModule kModule{14};
constexpr unsigned kInstalledFilesSite = 1;
constexpr std::string_view kDocPrefix = "DOC\\";

[[noreturn]] void Fail(const std::string& message) {
  throw ZORInsError::Exception{message, kModule.Error()};
}

void LogError(const std::string& line) { ZORInsLoggers::LogLine(ZORInsLoggers::Errors, line); }

// A component that is held already keeps its description, and its level unless the new one is
// higher.
void AddOrRaise(ComponentsOfType& components, const std::string& name,
                const ZORInsInstalledComponent& component) {
  ZORInsInstalledComponent& held = components.try_emplace(name, component).first->second;
  if (component.level <= held.level) return;
  held.media = component.media;
  held.level = component.level;
}

// What stands alone at a level was dropped by a later one, or is the remainder of a media whose
// products are elsewhere.
void DropLeftovers(ComponentsOfType& components) {
  if (components.size() <= 1) return;
  std::map<ZORInsVersion, int> counts;
  for (const auto& [name, component] : components) ++counts[component.level];
  const ZORInsVersion highest = counts.rbegin()->first;
  std::erase_if(components, [&](const auto& named) {
    const auto& [name, component] = named;
    const bool is_current_product =
        component.level == highest && !name.starts_with(kDirectComponentPrefix);
    return counts[component.level] == 1 && !is_current_product;
  });
}

// The feature names of a media's database by their ids; nothing when it cannot be read.
std::optional<std::unordered_map<std::string, std::string>> ReadFeatureNames(
    const std::string& path) {
  ZORInsSQLiteDB database;
  if (!database.Open(path)) {
    LogError("File \"" + path + "\" doesn't exist. InstallData directory is corrupted.");
    LogError(database.GetErrorMessage());
    return std::nullopt;
  }
  try {
    ZORInsSQLiteStatement query;
    if (query.Prepare("SELECT featureid, name FROM Features", database)) {
      std::unordered_map<std::string, std::string> names;
      while (query.Step()) names.try_emplace(query.GetText(0), query.GetText(1));
      return names;
    }
    LogError("Components::Get1: Failed to prepare SQLite statement: " + database.GetErrorMessage());
  } catch (const std::exception& error) {
    LogError(error.what());
  }
  return std::nullopt;
}

}  // namespace

std::string ZORInsInstalledComponents::GetComponentType(const std::string& name) {
  for (const char* type : {"CODE", "QRB", "CNT"}) {
    if (name.starts_with(type)) return type;
  }
  if (name.starts_with(kDocPrefix)) return name.substr(0, name.find('\\', kDocPrefix.size() + 1));
  throw std::runtime_error{"Unknown component type for " + name};
}

std::string ZORInsInstalledComponents::GetDisplayName(const std::string& type,
                                                      const std::string& description) {
  if (description.empty()) return {};
  if (type == "QRB") return description + " (QRB)";
  if (type.starts_with(kDocPrefix))
    return description + " (" + type.substr(kDocPrefix.size()) + ")";
  return description;
}

bool ZORInsInstalledComponents::UpgradesOwnProductsOnly(const ZORInsMedia& media) {
  return IsTrueText(media.GetInstallationTypeAttribute("useSplitHFs"));
}

void ZORInsInstalledComponents::Read(const std::string& path) {
  const auto root = ReadRecordRoot(path, kModule.Error());
  for (const auto& type : root->GetChildren()) {
    ComponentsOfType& components = table_[type->GetAttributeValue("name")];
    for (const auto& component : type->GetChildren()) {
      components.try_emplace(component->GetAttributeValue("name"),
                             ZORInsInstalledComponent{
                                 .description = component->GetAttributeValue("description"),
                                 .media = component->GetAttributeValue("media"),
                                 .level = ZORInsVersion{component->GetAttributeValue("version")}});
    }
  }
  committed_level_ = root->GetAttributeValue("committed");
  const Path folder = Path{path}.GetParent();
  folder_ = (folder.GetFileName() == kIncompleteFolder ? folder.GetParent() : folder).GetPath();
}

void ZORInsInstalledComponents::Write(const Path& folder) const {
  XML::Element root{"Components"};
  if (!committed_level_.empty()) root.SetAttribute("committed", committed_level_);
  for (const auto& [type, components] : table_) {
    const auto of_type = XML::Element::Create("Type");
    of_type->SetAttribute("name", type);
    for (const auto& [name, component] : components) {
      const auto element = XML::Element::Create("Component");
      element->SetAttribute("media", component.media);
      element->SetAttribute("name", name);
      element->SetAttribute("version", component.level.GetText());
      if (!component.description.empty()) {
        element->SetAttribute("description", component.description);
      }
      of_type->AddChild(element);
    }
    root.AddChild(of_type);
  }
  const std::string path = (folder + kInstalledComponentsFile).GetPath();
  if (std::string failure; !ReplaceXMLFile(path, root, &failure)) {
    Fail(DescribeUnwrittenFile(path, failure));
  }
}

void ZORInsInstalledComponents::Clear() { *this = {}; }

void ZORInsInstalledComponents::AddSelectedProducts(const ZORInsDB& state,
                                                    const ZORInsInstallData& run_record) {
  const ZORInsMedia& media = *state.GetMedia();
  const auto selection = media.GetVariableAs<ZORInsVariableSelectProduct>(kSelectProductVariable);
  if (!selection) return;
  const std::string& root = media.GetRootFeature();

  if (state.GetInstallMode() == ZORInsEnum::InstallMode::Upgrade &&
      !UpgradesOwnProductsOnly(media)) {
    for (const ZORInsVariableSetting& product : selection->GetSettings()) {
      if (IsTrueText(product.GetValue())) table_.erase(GetComponentType(product.GetItem()));
    }
  }
  for (const ZORInsVariableSetting& product : selection->GetItemStates()) {
    if (!IsTrueText(product.GetValue())) continue;
    const std::string& name = product.GetItem();
    const std::string type = GetComponentType(name);
    const ZORInsFeature* feature = media.FindFeature(name);
    AddOrRaise(
        table_[type], name,
        {GetDisplayName(type, feature ? feature->GetDescription() : name), root, media.GetLevel()});
  }

  const std::string direct = kDirectComponentPrefix + root;
  const auto recorded = run_record.GetComponents().find(media.GetLevelText());
  if (recorded != run_record.GetComponents().end() && recorded->second.contains(direct)) {
    AddOrRaise(table_[GetComponentType(root)], direct, {"", root, media.GetLevel()});
  }
}

void ZORInsInstalledComponents::LoadFromInstallData(const ZORInsInstallData& records) {
  for (const auto& [level, components] : records.GetComponents()) {
    for (const auto& [name, recorded] : components) {
      AddOrRaise(table_[recorded.type], name,
                 {GetDisplayName(recorded.type, recorded.description), recorded.media,
                  ZORInsVersion{level}});
    }
  }
  for (auto& [type, components] : table_) DropLeftovers(components);
}

const ZORInsInstalledComponents::InstalledFeatures& ZORInsInstalledComponents::GetInstalledFiles() {
  if (installed_features_) return *installed_features_;
  const ZORInsInstallData& records =
      ZORInsDB::Require(kModule, kInstalledFilesSite).GetInstallData();
  static const InstalledFeatures kNothing;
  if (records.IsEmpty()) return kNothing;

  std::map<std::pair<ZORInsVersion, std::string>, std::set<std::string>> ids_by_level_and_media;
  for (const auto& [type, components] : table_) {
    for (const auto& [name, component] : components) {
      const auto ids = ZORInsString::Split(
          records.GetComponentFeatures(component.level.GetText(), name), ',', /*keep_empty=*/false);
      ids_by_level_and_media[{component.level, component.media}].insert(ids.begin(), ids.end());
    }
  }

  // The levels come in ascending order, so the highest one of a feature stays.
  InstalledFeatures features;
  for (const auto& [origin, ids] : ids_by_level_and_media) {
    const auto& [level, media] = origin;
    const std::string path = (Path{folder_} + level.GetText() + media + kMediaDBFile).GetPath();
    const auto names = ReadFeatureNames(path);
    if (!names) continue;
    for (const std::string& id : ids) {
      if (const auto name = names->find(id); name != names->end()) {
        features[name->second] = level;
      } else {
        LogError("Feature Id " + id + " not found in DB: " + path);
      }
    }
  }
  return installed_features_.emplace(std::move(features));
}
