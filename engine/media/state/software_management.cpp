// What software management asks of the installation state.

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "engine/actions/action.h"
#include "engine/controllers/controller.h"
#include "engine/core/environment.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/msg_catalog.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/records/folder_listing.h"
#include "engine/media/records/install_data.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/records/rollback_hold.h"
#include "engine/media/records/snapshot.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/check_boxes.h"
#include "engine/variables/types/radio_buttons.h"
#include "engine/variables/types/select_product.h"
#include "engine/variables/types/simple.h"
#include "engine/variables/user_intentions.h"
#include "engine/vocabulary/reserved_names.h"
#include "engine/vocabulary/version.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/xml/element.h"

namespace {

using SetBy = ZORInsVariable::SetBy;
using Table = ZORInsInstalledComponents::Table;
using ZORInsEnum::InstallMode;

// The lines of the result panel; false outside software management.
class ResultPanel {
 public:
  explicit ResultPanel(ZORInsDB& state) : state_{state} {
    if (state.GetInstallMode() != InstallMode::SoftwareMgt) return;
    lines_ = state.GetMedia()->GetVariableAs<ZORInsVariableResume>(kSoftwareMgtResumeVariable);
  }

  explicit operator bool() const { return lines_ != nullptr; }
  // A panel is fixed once it has been shown, until the next operation.
  bool IsShown() const { return lines_->IsFixed(); }

  void Add(std::string line) const { lines_->AddText(std::move(line)); }
  void AddParagraph(const std::string& name,
                    const std::vector<std::string>& parameters = {}) const {
    Add(EngineMessage(kKeyPrefix + name, parameters));
    Add("");
  }
  // Says why there is no level to give, and gives none. A script must not take the operation for
  // done, so the run fails.
  std::string Refuse(const std::string& name,
                     const std::vector<std::string>& parameters = {}) const {
    Add(EngineMessage(kKeyPrefix + name, parameters));
    state_.SetResultStatus(ZORInsEnum::ResultStatus::kErrors);
    return {};
  }
  // Says that what was asked for holds already, and gives no level.
  std::string HasNothingToDo(const std::string& name) const {
    Add(EngineMessage(kKeyPrefix + name));
    return {};
  }

 private:
  static constexpr char kKeyPrefix[] = "SoftwareMgtAction.";

  ZORInsDB& state_;
  std::shared_ptr<ZORInsVariableResume> lines_;
};

class ScopedTrue {
 public:
  explicit ScopedTrue(bool& flag) : flag_{flag}, former_{std::exchange(flag, true)} {}
  ScopedTrue(const ScopedTrue&) = delete;
  ScopedTrue& operator=(const ScopedTrue&) = delete;
  ~ScopedTrue() { flag_ = former_; }

 private:
  bool& flag_;
  const bool former_;
};

std::set<ZORInsVersion> InstalledLevels(const Table& table) {
  std::set<ZORInsVersion> levels;
  for (const auto& [type, components] : table) {
    for (const auto& [name, component] : components) levels.insert(component.level);
  }
  return levels;
}

bool HasTypeOfMixedLevels(const Table& table) {
  return std::ranges::any_of(
      table, [](const auto& of_type) { return InstalledLevels({of_type}).size() > 1; });
}

bool IsCommitted(const ZORInsInstalledComponents& installed, const ZORInsVersion& level) {
  const std::string& committed = installed.GetCommittedLevel();
  return !committed.empty() && ZORInsVersion{committed} == level;
}

std::shared_ptr<ZORInsVariableBaseString> FindTarget(const ZORInsMedia& media) {
  return media.GetVariableAs<ZORInsVariableBaseString>(kTargetPathVariable);
}

// Whether the backups hold copies of `level`, the installed one, or of a later one. An upgrade
// saves the files of the level that it leaves, so only a rollback that could not put every copy
// back leaves such a folder.
bool KeepsUnrestoredBackups(const ZORInsVariableBaseString& target, const ZORInsVersion& level) {
  const ZORInsIO::Path backups = ZORInsIO::Path{target.GetValue()} + kBackupFolder;
  return std::ranges::any_of(folder_listing::ListNames(backups, ZORInsIO::Type::Directory,
                                                       folder_listing::WhenMissing::kListEmpty),
                             [&](const std::string& name) {
                               const std::optional<ZORInsVersion> saved =
                                   ZORInsVersion::Parse(name);
                               return saved && !(*saved < level);
                             });
}

std::string InInstallData(const ZORInsVariableBaseString& target, const char* name) {
  return (ZORInsIO::Path{target.GetValue()} + kInstallDataFolder + name).GetPath();
}

void DescribeInstallation(const ZORInsMedia& installed, const ResultPanel& panel) {
  const auto ident = installed.GetVariableAs<ZORInsVariableBaseString>(kIdentVariable);
  if (ident && ident->GetRawValue() != ZORInsIdent::kNone) {
    panel.AddParagraph("Ident", {ident->GetRawValue()});
  }
  const auto extra = installed.GetVariableAs<ZORInsVariableCheckBoxes>(kExtraContentVariable);
  if (extra && extra->IsFixed()) {
    panel.AddParagraph(extra->IsItemSelected(kAllItem) ? "BigContentInstalled"
                                                       : "BigContentNotInstalled");
  }
}

bool HasNewProductWithExtraContent(const ZORInsMedia& media) {
  const auto selection = media.GetVariableAs<ZORInsVariableSelectProduct>(kSelectProductVariable);
  return selection && selection->IsFixed() &&
         std::ranges::any_of(selection->GetItems(), [&](const ZORInsItemSelectProduct& product) {
           const ZORInsFeature* feature = media.FindFeature(product.name);
           return product.selected && product.setBy != SetBy::kPreviousInstall && feature &&
                  feature->IsExtraContent();
         });
}

void AcceptAsItIs(const std::shared_ptr<ZORInsVariable>& variable) {
  const auto controller = ZORInsController::CreateController(variable);
  controller->ExpandDefault();
  try {
    // No answer fixes it: it keeps the value that the records gave it, which is no failure.
    if (!controller->SetDefaultValue()) {
      ZORInsLoggers::LogLine(ZORInsLoggers::Everything,
                             "Kept as recorded: " + controller->GetControllerId());
    }
  } catch (const std::exception& error) {
    // Passwords are never recorded, so theirs is no failure.
    if (!variable->IsPassword()) ZORInsLoggers::LogLine(ZORInsLoggers::Errors, error.what());
  }
  controller->Commit();
  variable->SetFixed(true, SetBy::kUser);
}

// Walks the steps of `media` without showing a panel.
void FixAllVariables(ZORInsMedia& media) {
  for (;;) {
    media.RegisterVariables();
    std::vector<std::string> passed;
    const auto next = media.NextStepVariable(passed);
    if (!next) return;
    if (next->GetName() == kExtraContentVariable && !HasNewProductWithExtraContent(media)) {
      next->SetHidden(true);
      continue;
    }
    for (const auto& variable : media.GetFeature(next->GetFeature()).GetPanelVariables(next)) {
      AcceptAsItIs(variable);
    }
  }
}

// Whether an attribute or a text of `element`, or of an element inside it, holds `name`.
bool Mentions(const XML::Element& element, const std::string& name) {
  const auto holds = [&](const std::string& text) { return text.find(name) != std::string::npos; };
  if (std::ranges::any_of(element.attributes(), [&](const XML::Element::Attribute& attribute) {
        return holds(attribute.second);
      })) {
    return true;
  }
  return std::ranges::any_of(element.content(), [&](const std::shared_ptr<XML::Content>& node) {
    switch (node->GetType()) {
      case XML::Content::kElement:
        return Mentions(static_cast<const XML::Element&>(*node), name);
      case XML::Content::kText:
        return holds(static_cast<const XML::Text&>(*node).GetText());
      default:
        return false;
    }
  });
}

// The variables that the media fixes whatever is chosen. A value fixed under a condition does not
// count, as the condition may not hold.
std::set<std::string> FixedByMedia(const ZORInsMedia& media) {
  std::set<std::string> fixed;
  for (const auto& [name, feature] : media.GetFeatureTable()) {
    for (const ZORInsVariableSetting& setting : feature.GetConditionalGroupItems()) {
      if (setting.IsFixed() && setting.HasValue() && setting.GetCondition().empty()) {
        fixed.insert(setting.GetName());
      }
    }
  }
  return fixed;
}

// By the name of each variable whose value may hold passwords, those passwords: the Password
// variables themselves, then each variable that a setting gives a value naming one of these.
std::map<std::string, std::set<std::string>> FindPasswordCarriers(const ZORInsMedia& media) {
  std::map<std::string, std::set<std::string>> carriers;
  for (const auto& variable : media.GetDeclaredVariables()) {
    if (variable->IsPassword()) carriers[variable->GetName()].insert(variable->GetName());
  }
  for (bool grew = !carriers.empty(); grew;) {
    grew = false;
    for (const auto& [name, feature] : media.GetFeatureTable()) {
      for (const ZORInsVariableSetting& setting : feature.GetConditionalGroupItems()) {
        std::set<std::string> held;
        for (const auto& [carrier, passwords] : carriers) {
          if (setting.GetValue().find(carrier) != std::string::npos) {
            held.insert(passwords.begin(), passwords.end());
          }
        }
        if (held.empty()) continue;
        std::set<std::string>& into = carriers[setting.GetName()];
        const std::size_t before = into.size();
        into.insert(held.begin(), held.end());
        grew |= into.size() > before;
      }
    }
  }
  return carriers;
}

// The Password variables that the actions of `media` which run in software management may expand,
// and that the media gives no fixed value. Names are matched as text and conditions are not
// weighed, so at worst one password too many is asked for.
std::set<std::string> PasswordsOfUpgradeActions(const ZORInsMedia& media) {
  const auto carriers = FindPasswordCarriers(media);
  const std::set<std::string> fixed = FixedByMedia(media);
  std::set<std::string> used;
  for (const auto& [name, feature] : media.GetFeatureTable()) {
    for (const auto& action : feature.GetActions()) {
      if (action->GetPhase(InstallMode::SoftwareMgt, kLastPass) < Phase::kChecker) continue;
      for (const auto& [carrier, passwords] : carriers) {
        if (!Mentions(action->GetElement(), carrier)) continue;
        for (const std::string& password : passwords) {
          if (!fixed.contains(password)) used.insert(password);
        }
      }
    }
  }
  return used;
}

}  // namespace

// The operations work on the installed product: they use its variables and run its actions.
void ZORInsDB::PrepareSoftwareMgt(std::shared_ptr<ZORInsMedia> installed) {
  {
    const ScopedTrue silent{silent_};
    FixAllVariables(*installed);
  }
  const std::string& root = media_->GetRootFeature();
  for (const auto& action : media_->GetFeature(root).GetActions()) {
    action->SetFeature(root, *installed);
  }
  installed_media_ = std::move(installed);
}

void ZORInsDB::ListInstalledLevels() {
  const ResultPanel panel{*this};
  if (!panel) return;
  const Table& table = installed_components_->GetTable();
  if (const std::string& level = installed_components_->GetCommittedLevel(); !level.empty()) {
    panel.AddParagraph("CommittedLevel", {level});
  }
  if (HasTypeOfMixedLevels(table)) panel.AddParagraph("MoreThanOneLvl");
  if (const auto target = FindTarget(*media_)) {
    panel.AddParagraph("TargetPath", {target->GetValue()});
  }
  if (installed_media_) DescribeInstallation(*installed_media_, panel);
  if (IsRollbackInterrupted()) {
    panel.AddParagraph("RollbackInterrupted");
  } else if (!unfinished_upgrade_.empty()) {
    panel.AddParagraph("UnfinishedUpgrade", {unfinished_upgrade_});
  }

  std::map<ZORInsVersion, std::multiset<std::string>> descriptions;
  for (const auto& [type, components] : table) {
    for (const auto& [name, component] : components) {
      if (!component.description.empty()) {
        descriptions[component.level].insert(component.description);
      }
    }
  }
  for (const auto& [level, of_level] : descriptions) {
    panel.Add(level_names_[level] + " (" + level.GetText() + ")");
    for (const std::string& description : of_level) panel.Add(description);
    panel.Add("");
  }
}

bool ZORInsDB::IsRollbackInterrupted() const {
  const auto target = FindTarget(*media_);
  return target &&
         rollback_hold::IsLeftBehind(ZORInsIO::Path{target->GetValue()} + kInstallDataFolder);
}

std::string ZORInsDB::GetInstalledVersionText() const {
  if (install_mode_ != InstallMode::SoftwareMgt) return {};
  for (const auto& [type, components] : installed_components_->GetTable()) {
    if (!components.empty()) return components.begin()->second.level.GetText();
  }
  return {};
}

std::string ZORInsDB::GetVersionToCommit() {
  const ResultPanel panel{*this};
  if (!panel) return {};
  // A commit would delete the backups that the rollback has yet to restore.
  if (IsRollbackInterrupted()) return panel.Refuse("RollbackInterrupted");
  // Its backups are all that can bring back the level below.
  if (!unfinished_upgrade_.empty()) {
    panel.Refuse("UnfinishedUpgrade", {unfinished_upgrade_});
    panel.Add("");
    return {};
  }
  const std::set<ZORInsVersion> levels = InstalledLevels(installed_components_->GetTable());
  if (levels.empty()) return panel.Refuse("NoMetaTOCS");
  if (levels.size() > 1) return panel.Refuse("MultiLevels");
  const ZORInsVersion& level = *levels.begin();
  if (level.Get(LevelNumber::kPinPoint) != 0) {
    const auto target = FindTarget(*media_);
    if (target &&
        !ZORInsIO::Exists((ZORInsIO::Path{target->GetValue()} + kBackupFolder).GetPath())) {
      return panel.HasNothingToDo("NoBackupDir");
    }
    return panel.Refuse("PinPointInstalled");
  }
  if (IsCommitted(*installed_components_, level)) return panel.HasNothingToDo("AlreadyCommitted");
  return level.GetText();
}

std::string ZORInsDB::GetVersionToRollback() {
  const ResultPanel panel{*this};
  const auto target = FindTarget(*media_);
  if (!panel || !target) return {};
  // Only the interrupted run of an upgrade leaves a finished level to return to.
  if (unfinished_upgrade_.empty() && ZORInsIO::Exists(InInstallData(*target, kIncompleteFolder))) {
    return panel.Refuse("Incomplete");
  }
  const std::set<ZORInsVersion> levels = InstalledLevels(installed_components_->GetTable());
  if (levels.empty()) return panel.Refuse("NoPreviousLevel");
  if (levels.size() > 1) return panel.Refuse("MultiLevelsRollback");
  const ZORInsVersion& level = *levels.begin();
  // The records still describe the finished level, committed or not.
  if (!unfinished_upgrade_.empty()) return level.GetText();
  // A rollback to this level that ended incomplete: made again, it puts back what it could not.
  if (KeepsUnrestoredBackups(*target, level)) return level.GetText();
  if (IsCommitted(*installed_components_, level)) return panel.Refuse("CommittedCantRollback");
  for (const ZORInsVersion& complete : install_data_->GetCompleteLevels()) {
    if (complete < level) return complete.GetText();
  }
  return panel.Refuse("NoPreviousLevel");
}

void ZORInsDB::ReloadInstalledComponents() {
  const auto target = FindTarget(*media_);
  if (install_mode_ != InstallMode::SoftwareMgt || !target || !target->IsFixed()) return;
  installed_components_->Clear();
  installed_components_->Read(InInstallData(*target, kInstalledComponentsFile));
}

std::vector<std::string> ZORInsDB::FindUnansweredPasswords(
    const ZORInsInstalledComponents& level) const {
  const auto target = FindTarget(*media_);
  if (!target) return {};
  const auto is_answered = [&](const std::string& name) {
    return HasPreviousValue(name, {}, {}) && GetPreviousValue(name, {}, {}).setting.HasValue();
  };
  const ZORInsIO::Path install_data = ZORInsIO::Path{target->GetValue()} + kInstallDataFolder;
  std::set<std::pair<ZORInsVersion, std::string>> read;
  std::set<std::string> unanswered;
  for (const auto& [type, components] : level.GetTable()) {
    for (const auto& [name, component] : components) {
      if (!read.emplace(component.level, component.media).second) continue;
      const ZORInsIO::Path folder =
          snapshot::DescriptionFolder(install_data, component.level.GetText(), component.media);
      ZORInsMedia description;
      description.LoadMediaXML((folder + kMediaXMLFile).GetPath());
      description.LoadMetaTOC((folder + kMetaTOCFile).GetPath());
      for (const std::string& password : PasswordsOfUpgradeActions(description)) {
        if (!is_answered(password)) unanswered.insert(password);
      }
    }
  }
  return {unanswered.begin(), unanswered.end()};
}

void ZORInsDB::UnlockSoftwareMgtVariables() {
  if (install_mode_ != InstallMode::SoftwareMgt) return;
  const auto unlock = [&](const char* name) {
    if (const auto variable = media_->GetVariable(name)) variable->SetFixed(false, SetBy::kEngine);
  };
  unlock(kSoftwareMgtResumeVariable);
  if (!IsSingleOperation()) unlock(kSoftwareMgtOperationVariable);
}

bool ZORInsDB::TellOfLateExitRequest(const std::string& line) {
  const ResultPanel panel{*this};
  if (!panel) return false;
  stop_requested_ = true;
  // The operation unlocked the choice for the next one, which is not to come.
  if (const auto variable = media_->GetVariable(kSoftwareMgtOperationVariable)) {
    variable->SetFixed(true, SetBy::kEngine);
  }
  if (panel.IsShown()) return false;
  panel.Add(line);
  return true;
}

// An answer that needs no panel would choose its operation again and again.
bool ZORInsDB::IsSingleOperation() const {
  if (silent_ || stop_requested_ || IsSwitchOn("ZORSoftwareMgtSingleExec")) return true;
  const std::string name = kSoftwareMgtOperationVariable;
  if (answers_->HasVariable(name) && answers_->GetVariable(name).IsFixed()) return true;
  const auto operations = media_->GetVariableAs<ZORInsVariableRadioButtons>(name);
  return operations && std::ranges::any_of(operations->GetItems(), [&](const auto& operation) {
           return answers_->HasItem(name, operation.name) &&
                  answers_->GetItem(name, operation.name).IsFixed();
         });
}
