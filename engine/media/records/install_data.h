// What earlier runs recorded, in one file InstallData.<level> for each installed level.
//
//   <InstallData version="2" level="1.1" complete="true">
//     <Variables> <SetVariable name="" fromFeature="" value="" item="" setBy="user"/> </Variables>
//     <Actions> <Done id="feature/action"/> </Actions>
//     <Installed> <Component name="" type="" media="">id1,id2,</Component> </Installed>
//   </InstallData>
//
// A record stops being complete when a later level is committed: nobody can roll back to it then.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/enums.h"
#include "engine/core/ordered_table.h"
#include "engine/core/result_code.h"
#include "engine/vocabulary/add_in_group.h"
#include "engine/vocabulary/setting.h"
#include "engine/vocabulary/version.h"

class ZORInsDB;
class ZORInsMedia;
class ZORInsVariableSelectProduct;
namespace ZORInsIO {
class Path;
}

struct ZORInsInstallDataComponent {
  std::string type;
  std::string media;     // The root feature of the media that installed it.
  std::string features;  // Feature ids, each followed by a comma.
  std::string description;
};

// The union of the records read into it. A file that cannot be read or written throws.
class ZORInsInstallData {
 public:
  static constexpr ResultModule kModule{13};

  // By ZORInsVariableSetting::GetKey.
  using Settings = OrderedTable<ZORInsVariableSetting>;
  // By level text, then by component name.
  using Components = std::map<std::string, std::map<std::string, ZORInsInstallDataComponent>>;

  // Whether values that the user gave read back as the user's or as an earlier installation's.
  enum class UserValues { kAsPreviousInstall, kKeep };

  static std::string MakeActionKey(const std::string& feature, const std::string& action_id);

  // Reads every record of `folder`, lowest level first; a later value replaces an earlier one.
  // Settings of levels above `media_level` are taken only by an uninstallation and by software
  // management.
  void Load(const ZORInsIO::Path& folder, const ZORInsVersion& media_level,
            ZORInsEnum::InstallMode mode);
  void ReadRecordFile(const std::string& path, const ZORInsVersion& media_level,
                      ZORInsEnum::InstallMode mode, UserValues user_values);
  // Replaces the level's record, or the record of an unfinished run, whole or not at all.
  void WriteRecordFile(const ZORInsIO::Path& folder, bool finished) const;

  bool IsEmpty() const;
  void Clear();

  const Settings& GetSettings() const { return settings_; }
  // The recorded group items, which the registration adds to their groups again.
  const std::vector<ZORInsAddInGroup>& GetCheckBoxItems() const { return check_box_items_; }
  const Components& GetComponents() const { return components_; }
  // Ascending after Load.
  const std::vector<ZORInsVersion>& GetCompleteLevels() const { return complete_levels_; }
  bool HasExecutedAction(const std::string& feature, const std::string& action_id) const;
  // The component's comma-separated feature ids. A miss is logged and gives the empty text.
  std::string GetComponentFeatures(const std::string& level, const std::string& component) const;

  // Frees the recorded choices that a run in `mode` asks again.
  void AdjustForInstallMode(ZORInsEnum::InstallMode mode);
  // Takes in what this run fixed, executed and installed, under the level of its media.
  void AddCurrentRun(const ZORInsDB& state);
  void SendToLogListener() const;

 private:
  void AddSettings(const std::vector<ZORInsVariableSetting>& settings, const std::string& condition,
                   ZORInsEnum::InstallMode mode);
  void AddComponents(ZORInsMedia& media, const ZORInsVariableSelectProduct& products);

  ZORInsVersion level_;
  bool complete_ = true;
  std::vector<ZORInsVersion> complete_levels_;
  Settings settings_;
  std::vector<ZORInsAddInGroup> check_box_items_;
  std::set<std::string> executed_actions_;
  Components components_;
};
