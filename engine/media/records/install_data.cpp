// Reading and writing the records.

#include "engine/media/records/install_data.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/exception.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/xml_access.h"
#include "engine/media/layout.h"
#include "engine/media/records/folder_listing.h"
#include "engine/media/records/record_file.h"
#include "engine/vocabulary/reserved_names.h"
#include "engine/vocabulary/set_by.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsEnum::InstallMode;
using ZORInsIO::Path;

constexpr char kFormatVersion[] = "2";

[[noreturn]] void Fail(const char* reason, const std::string& path) {
  throw ZORInsError::Exception{reason + path, ZORInsInstallData::kModule.Error()};
}

bool WorksOnInstalledSoftware(InstallMode mode) {
  return mode == InstallMode::Uninstall || mode == InstallMode::SoftwareMgt;
}

std::shared_ptr<XML::Element> ParseRecord(const std::string& path) {
  const auto root = ReadRecordRoot(path, ZORInsInstallData::kModule.Error());
  if (root->GetAttributeValue("version") != kFormatVersion)
    Fail("Incorrect version for file ", path);
  return root;
}

struct RecordFile {
  ZORInsVersion level;
  std::string path;
};

std::vector<RecordFile> ListRecords(const Path& folder) {
  constexpr std::string_view kPrefix = kRecordFilePrefix;
  std::vector<RecordFile> records;
  // A folder that cannot be read throws: its records must not pass for none.
  for (folder_listing::Entry& file : folder_listing::List(
           folder, ZORInsIO::Type::File, folder_listing::WhenMissing::kListEmpty)) {
    if (!file.name.starts_with(kPrefix)) continue;
    if (auto level = ZORInsVersion::Parse(file.name.substr(kPrefix.size()))) {
      records.push_back({std::move(*level), std::move(file.path)});
    }
  }
  return records;
}

ZORInsVariableSetting ReadSetting(const XML::Element& element,
                                  ZORInsInstallData::UserValues user_values) {
  using enum ZORInsSetBy;
  const std::string name = element.GetAttributeValue("name");
  const bool by_user = element.GetAttributeValue("setBy") == "user" && name != kIdentVariable;
  const bool keep_user = by_user && user_values == ZORInsInstallData::UserValues::kKeep;
  std::optional<std::string> value;
  if (element.HasAttribute("value")) value = element.GetAttributeValue("value");
  return ZORInsVariableSetting{{.name = name,
                                .item = element.GetAttributeValue("item"),
                                .value = std::move(value),
                                .feature = element.GetAttributeValue("fromFeature"),
                                .condition = element.GetAttributeValue("condition"),
                                .set_by = keep_user ? kUser : kPreviousInstall,
                                .fixed = !by_user}};
}

// The latest level has the last word on the value: a reconfiguration or an added product is
// recorded there only.
void MergeSetting(ZORInsInstallData::Settings& settings, const ZORInsVariableSetting& setting) {
  const std::string key = setting.GetKey();
  if (!settings.Insert(key, setting) && setting.HasValue()) {
    settings.Find(key)->ReplaceValue(setting.GetValue());
  }
}

std::string ReadActionKey(const XML::Element& element, InstallMode mode) {
  constexpr std::string_view kRootEnd = ".media/";
  const std::string key = element.GetAttributeValue("id");
  const std::size_t position = key.find(kRootEnd);
  if (position == std::string::npos || !WorksOnInstalledSoftware(mode)) return key;
  return ZORInsInstallData::MakeActionKey(kInstalledRootFeature,
                                          key.substr(position + kRootEnd.size()));
}

ZORInsInstallDataComponent ReadComponent(const XML::Element& element) {
  return {.type = element.GetAttributeValue("type"),
          .media = element.GetAttributeValue("media"),
          .features = element.GetTextTrim(),
          .description = element.GetAttributeValue("description")};
}

XML::Element& Append(XML::Element& parent, const char* name) {
  const auto child = XML::Element::Create(name);
  parent.AddChild(child);
  return *child;
}

void AppendComponent(XML::Element& parent, const std::string& name,
                     const ZORInsInstallDataComponent& component) {
  XML::Element& element = Append(parent, "Component");
  element.SetAttribute("name", name);
  element.SetAttribute("type", component.type);
  element.SetAttribute("media", component.media);
  if (!component.description.empty()) element.SetAttribute("description", component.description);
  element.AddChild(XML::Text::Create(component.features));
}

}  // namespace

std::string ZORInsInstallData::MakeActionKey(const std::string& feature,
                                             const std::string& action_id) {
  return feature + '/' + action_id;
}

void ZORInsInstallData::Load(const Path& folder, const ZORInsVersion& media_level,
                             InstallMode mode) {
  std::vector<RecordFile> records = ListRecords(folder);
  const Path incomplete = folder + kIncompleteFolder;
  if (mode == InstallMode::Uninstall && IsRecordPresent(incomplete.GetPath())) {
    // The record of an unfinished run holds all that the finished one of its level does.
    const std::string path = (incomplete + kIncompleteRecordFile).GetPath();
    const ZORInsVersion level{ParseRecord(path)->GetAttributeValue("level")};
    std::erase_if(records, [&](const RecordFile& record) { return record.level == level; });
    records.push_back({level, path});
  }
  std::ranges::sort(records, {}, &RecordFile::level);
  for (const RecordFile& record : records) {
    ReadRecordFile(record.path, media_level, mode, UserValues::kAsPreviousInstall);
  }
}

void ZORInsInstallData::ReadRecordFile(const std::string& path, const ZORInsVersion& media_level,
                                       InstallMode mode, UserValues user_values) {
  const std::shared_ptr<XML::Element> root = ParseRecord(path);
  level_ = ZORInsVersion{root->GetAttributeValue("level")};
  complete_ = GetFlagAttribute(*root, "complete");
  if (complete_) complete_levels_.push_back(level_);

  const bool with_settings = media_level >= level_ || WorksOnInstalledSoftware(mode);
  for (const auto& section : root->GetChildren()) {
    for (const auto& entry : section->GetChildren()) {
      if (section->GetName() == "Variables" && with_settings) {
        MergeSetting(settings_, ReadSetting(*entry, user_values));
      } else if (section->GetName() == "Actions") {
        executed_actions_.insert(ReadActionKey(*entry, mode));
      } else if (section->GetName() == "Installed") {
        components_[level_.GetText()].try_emplace(entry->GetAttributeValue("name"),
                                                  ReadComponent(*entry));
      }
    }
  }
}

void ZORInsInstallData::WriteRecordFile(const Path& folder, bool finished) const {
  const std::string& level = level_.GetText();
  XML::Element root{"InstallData", {{"version", kFormatVersion}, {"level", level}}};
  root.SetAttribute("complete", complete_);
  XML::Element& variables = Append(root, "Variables");
  for (const ZORInsVariableSetting& setting : settings_) variables.AddChild(setting.ToXML());
  XML::Element& actions = Append(root, "Actions");
  for (const std::string& key : executed_actions_) Append(actions, "Done").SetAttribute("id", key);
  XML::Element& installed = Append(root, "Installed");
  if (const auto own = components_.find(level); own != components_.end()) {
    for (const auto& [name, component] : own->second) AppendComponent(installed, name, component);
  }

  const std::string path =
      (folder + (finished ? kRecordFilePrefix + level : kIncompleteRecordFile)).GetPath();
  std::string failure;
  const bool written = level.empty() ? ZORInsIO::ReplaceFile(path, "", 0666, &failure)
                                     : ReplaceXMLFile(path, root, &failure);
  if (!written) Fail("", DescribeUnwrittenFile(path, failure));
}

bool ZORInsInstallData::IsEmpty() const {
  return settings_.empty() && executed_actions_.empty() && components_.empty() &&
         check_box_items_.empty();
}

void ZORInsInstallData::Clear() { *this = {}; }

bool ZORInsInstallData::HasExecutedAction(const std::string& feature,
                                          const std::string& action_id) const {
  return executed_actions_.contains(MakeActionKey(feature, action_id));
}

std::string ZORInsInstallData::GetComponentFeatures(const std::string& level,
                                                    const std::string& component) const {
  const auto of_level = components_.find(level);
  if (of_level == components_.end()) {
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors, "Cannot find InstallData version: " + level);
    return {};
  }
  const auto found = of_level->second.find(component);
  if (found != of_level->second.end()) return found->second.features;
  if (!component.starts_with(kDirectComponentPrefix)) {
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors,
                           "Cannot find " + component + " in " + kRecordFilePrefix + level);
  }
  return {};
}
