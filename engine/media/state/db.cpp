#include "engine/media/state/db.h"

#include <algorithm>
#include <iterator>

#include "engine/actions/action.h"
#include "engine/actions/journal/journal.h"
#include "engine/core/environment.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/msg_catalog.h"
#include "engine/media/description/media.h"
#include "engine/media/records/install_data.h"
#include "engine/media/records/installed_components.h"
#include "engine/variables/base_string.h"
#include "engine/variables/user_intentions.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/sha256.h"

namespace {

using ZORInsEnum::SourceKind;

std::unique_ptr<ZORInsDB> instance;

}  // namespace

ZORInsDB::IncompleteInstall::IncompleteInstall(bool is_upgrade)
    : Exception{EngineMessage("Install.Incomplete"), kModule.Warning()}, is_upgrade_(is_upgrade) {}

ZORInsDB* ZORInsDB::GetInstance() { return instance.get(); }

void ZORInsDB::SetInstance(std::unique_ptr<ZORInsDB> state) { instance = std::move(state); }

ZORInsDB::ZORInsDB(ZORInsEnum::UIMode ui_mode)
    : journal_{std::make_unique<ZORInsJournal>()},
      media_{std::make_shared<ZORInsMedia>()},
      answers_{std::make_unique<ZORInsUserIntentions>()},
      install_data_{std::make_unique<ZORInsInstallData>()},
      installed_components_{std::make_unique<ZORInsInstalledComponents>()},
      ui_mode_{ui_mode},
      source_kind_{IsSwitchOn("ZOR_Online_Installation_DownloadPlatform")
                       ? SourceKind::kOnline
                       : SourceKind::kOnPremise} {}

ZORInsDB::~ZORInsDB() = default;

void ZORInsDB::AddActionByType(std::shared_ptr<ZORInsAction> action) {
  const ActionType type = action->GetType();
  declared_actions_[type].push_back(std::move(action));
}

PasswordMask ZORInsDB::MakePasswordMask() const {
  std::vector<std::string> passwords = media_->GetPasswords();
  if (installed_media_)
    std::ranges::copy(installed_media_->GetPasswords(), std::back_inserter(passwords));
  return PasswordMask{std::move(passwords)};
}

bool ZORInsDB::CreateLock(const std::string& key, const std::string& lock_name) {
  DropLock(key);
  const std::string shown_name = MakePasswordMask().Hide(lock_name);
  ZORInsLoggers::LogLine(
      ZORInsLoggers::Everything,
      ZORInsLoggers::MakeHeader("Create lock \"" + shown_name + "\" with hash ZORIns_" +
                                ZORInsHash::SHA256::GetHash(lock_name)));
  ZORInsLock lock{lock_name};
  if (!lock.Lock()) return false;
  // A resumed run takes its locks anew, so the journal need not have the real name.
  journal_->RecordCreateLock(key, shown_name);
  locks_.emplace(key, std::move(lock));
  return true;
}

bool ZORInsDB::IsOnlineDownloadInstall() const {
  return source_kind_ == SourceKind::kOnline && install_mode_ != InstallMode::Uninstall &&
         install_mode_ != InstallMode::SoftwareMgt;
}

void ZORInsDB::PrepareInstallation() {
  media_->RegisterVariables();
  if (!mode_decided_) {
    DecideInstallMode();
    if (mode_decided_) media_->RegisterVariables();
  }
  // What the target holds and the room on its disk decide over the choice, so it waits for them.
  const bool has_target =
      media_->GetVariableAs<ZORInsVariableBaseString>(kTargetPathVariable) != nullptr;
  if (!selection_checked_ && (mode_decided_ || !has_target)) {
    CheckProductSelection();
    if (selection_checked_) media_->RegisterVariables();
  }
}

VariableList ZORInsDB::GetNextStepVariables() {
  std::vector<std::string> passed;
  VariableList page;
  if (const auto variable = media_->NextStepVariable(passed)) {
    page = media_->GetFeature(variable->GetFeature()).GetPanelVariables(variable);
  }
  journal_->AddPendingMedia(passed);
  return page;
}
