// What actions ask of the variables, the media and the installation state.

#include "engine/actions/action.h"
#include "engine/actions/journal/journal.h"
#include "engine/core/byte_units.h"
#include "engine/core/flag_text.h"
#include "engine/core/ui/communication.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/media/state/statistics.h"
#include "engine/variables/base_boolean.h"
#include "engine/variables/base_group.h"
#include "engine/variables/base_string.h"
#include "engine/variables/expressions/expander.h"
#include "engine/variables/types/select_product.h"
#include "engine/variables/types/simple.h"
#include "engine/vocabulary/feature_name.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/process_builder.h"

namespace {

ZORInsDB& State(unsigned site) { return ZORInsDB::Require(ZORInsAction::kBaseModule, site); }

// The media keeps the variable alive.
ZORInsVariable& Existing(const ZORInsMedia& media, const std::string& name,
                         const std::string& feature) {
  const auto variable = media.GetVariable(name, feature);
  if (!variable) throw ZORInsAction::VariableNotFound{name};
  return *variable;
}

ZORInsVariable& Fixed(const ZORInsAction& action, const std::string& name) {
  ZORInsVariable& variable = Existing(action.GetMedia(), name, action.GetFeatureName());
  if (!variable.IsFixed()) throw ZORInsAction::VariableNotFixed{name};
  return variable;
}

template <typename Variable>
Variable& As(ZORInsVariable& variable) {
  if (auto* const typed = dynamic_cast<Variable*>(&variable)) return *typed;
  throw ZORInsAction::VariableWrongDataType{variable.GetName()};
}

// Stands for a call while the written text is split: XML cannot carry the byte, so no text holds
// it.
constexpr char kCallMark = '\x01';

// The written arguments, split at their spaces and quotes as the launcher splits a command line,
// with every caret call kept whole and unexpanded.
std::vector<std::string> SplitWrittenArguments(const std::string& written) {
  std::string marked;
  std::vector<std::string> calls;
  for (std::size_t from = 0;;) {
    const std::size_t caret = written.find('^', from);
    marked.append(written, from, caret == written.npos ? caret : caret - from);
    if (caret == written.npos) break;
    from = ZORInsStringExpander::FindCallEnd(written, caret);
    marked += kCallMark + std::to_string(calls.size()) + kCallMark;
    calls.push_back(written.substr(caret, from - caret));
  }
  std::vector<std::string> arguments = ZORInsSys::ProcessBuilder::SplitArguments(marked);
  for (std::string& argument : arguments) {
    std::string restored;
    for (std::size_t from = 0;;) {
      const std::size_t mark = argument.find(kCallMark, from);
      restored.append(argument, from, mark == argument.npos ? mark : mark - from);
      if (mark == argument.npos) break;
      const std::size_t end = argument.find(kCallMark, mark + 1);
      restored += calls[std::stoul(argument.substr(mark + 1, end - mark - 1))];
      from = end + 1;
    }
    argument = std::move(restored);
  }
  return arguments;
}

}  // namespace

std::string ZORInsAction::GetVariableValue(const std::string& name) const {
  ZORInsVariable& variable = Fixed(*this, name);
  return variable.GetKind() == ZORInsVariable::Kind::kBoolean
             ? As<ZORInsVariableBaseBoolean>(variable).GetValueText()
             : As<ZORInsVariableBaseString>(variable).GetRawValue();
}

bool ZORInsAction::GetGroupValue(const std::string& name, const std::string& item) const {
  return As<ZORInsVariableBaseGroup>(Fixed(*this, name)).IsItemSelected(item);
}

std::string ZORInsAction::ExpandExpression(const std::string& text, Passwords passwords) const {
  return media_->ExpandExpression(text, feature_, passwords);
}

SensitiveText ZORInsAction::ExpandSensitive(const std::string& text) const {
  // The hidden form first: if the text is faulty, that is the failure whose message is safe to
  // show.
  std::string for_log = ExpandExpression(text, Passwords::kHidden);
  return {ExpandExpression(text, Passwords::kShown), std::move(for_log)};
}

std::vector<SensitiveText> ZORInsAction::ExpandArgumentList(const std::string& name) const {
  std::vector<SensitiveText> arguments;
  for (const std::string& written : SplitWrittenArguments(GetAttribute(name))) {
    SensitiveText argument = ExpandSensitive(written);
    // An empty argument cannot be expressed on a command line.
    if (!argument.value.empty()) arguments.push_back(std::move(argument));
  }
  return arguments;
}

SensitiveText ZORInsAction::ExpandVariable(const std::string& name) const {
  std::string value = GetVariableValue(name);
  if (Fixed(*this, name).IsPassword()) return {std::move(value), kHiddenPassword};
  return ExpandSensitive(value);
}

bool ZORInsAction::ModifyVariable(const std::string& name, const std::string& value, bool fix) {
  const auto variable = media_->GetVariable(name, feature_);
  if (variable) State(/*site=*/1367).GetJournal().RecordSetVariableByAction(*variable, value, fix);
  return variable != nullptr;
}

bool ZORInsAction::HideVariable(const std::string& name, bool hide) {
  const auto variable = media_->GetVariable(name, feature_);
  if (variable) State(/*site=*/1385).GetJournal().RecordHideVariableByAction(*variable, hide);
  return variable != nullptr;
}

bool ZORInsAction::ReconfigureVariable(const std::string& name, bool reconfigurable) {
  return State(/*site=*/1398)
      .GetJournal()
      .RecordReconfigureVariable(name, feature_, reconfigurable);
}

void ZORInsAction::NoteAppend(const AppendMark& mark) const {
  State(/*site=*/1401).GetJournal().RecordAppend(*this, mark);
}

std::optional<AppendMark> ZORInsAction::InterruptedAppend() const {
  return State(/*site=*/1402).GetJournal().InterruptedAppend(*this);
}

void ZORInsAction::NoteRewrite(const std::string& digest) const {
  State(/*site=*/1403).GetJournal().RecordRewrite(*this, digest);
}

std::optional<std::string> ZORInsAction::InterruptedRewrite() const {
  return State(/*site=*/1404).GetJournal().InterruptedRewrite(*this);
}

void ZORInsAction::AddItemsToGroupVariable(const std::string& name,
                                           const std::vector<std::string>& items) {
  auto& group = As<ZORInsVariableBaseGroup>(Existing(*media_, name, feature_));
  for (const std::string& item : items) group.AddItem(item);
}

void ZORInsAction::AddToResume(const std::string& name, std::string line) const {
  As<ZORInsVariableResume>(Existing(*State(/*site=*/1557).GetMedia(), name, feature_))
      .AddText(std::move(line));
}

const ZORInsSQLiteDB& ZORInsAction::GetMediaDB() const { return media_->GetMediaDB(); }

std::string ZORInsAction::GetFeatureId() const {
  return media_->GetFeature(feature_).GetFeatureId();
}

std::vector<std::string> ZORInsAction::GetAvailableTypes() const {
  return media_->GetSelectedProductFeatures();
}

std::uint64_t ZORInsAction::GetInstallationSize() const {
  std::uint64_t bytes = 0;
  for (const ZORInsFeature* feature : media_->GetFeatureList()) {
    bytes += feature->GetActionsDiskSpace();
  }
  return bytes / kKilobyte;
}

std::vector<std::string> ZORInsAction::GetInstalledComponents() const {
  const auto products = media_->GetVariableAs<ZORInsVariableSelectProduct>(kSelectProductVariable);
  if (!products) return {};
  std::vector<std::string> names;
  for (const ZORInsVariableSetting& product : products->GetItemStates()) {
    if (IsTrueText(product.GetValue())) names.push_back(ZORInsFeatureNameLeaf(product.GetItem()));
  }
  return names;
}

std::vector<ZORInsFeature::AppInfo> ZORInsAction::GetInstalledApps() const {
  std::vector<ZORInsFeature::AppInfo> applications;
  for (const ZORInsFeature* feature : media_->GetActiveFeatureList()) {
    if (feature->HasAppId()) applications.push_back(feature->GetAppInfo());
  }
  return applications;
}

ZORInsEnum::InstallMode ZORInsAction::GetInstallMode() {
  return State(/*site=*/1580).GetInstallMode();
}

ZORInsEnum::IncompleteChoice ZORInsAction::GetRecoveryMode() {
  return State(/*site=*/1592).GetIncompleteChoice();
}

bool ZORInsAction::IsSilentInstall() { return State(/*site=*/1603).IsSilent(); }

bool ZORInsAction::IsDownloaderActive() { return State(/*site=*/1614).IsOnlineDownloadInstall(); }

std::string ZORInsAction::GetEnv(const std::string& name) { return ZORInsEnv::GetEnv(name); }

std::string ZORInsAction::GetModalAnswerText() {
  return ZORInsCommunication::GetInstance().modalAnswerText;
}

bool ZORInsAction::CreateLock(const std::string& key, const std::string& lock_name) {
  return State(/*site=*/1653).CreateLock(key, lock_name);
}

void ZORInsAction::AddExistingIdent(const ZORInsIdent& ident) {
  State(/*site=*/1665).AddIdent(ident);
}

void ZORInsAction::CountInstalledCAF() { ZORInsStatistics::GetInstance().AddInstalledCAF(); }

void ZORInsAction::MarkRunFailed() {
  State(/*site=*/1680).SetResultStatus(ZORInsEnum::ResultStatus::kErrors);
}

void ZORInsAction::SoftwareMgtUnlockVariables() {
  State(/*site=*/1476).UnlockSoftwareMgtVariables();
}

void ZORInsAction::SoftwareMgtListInstall() { State(/*site=*/1488).ListInstalledLevels(); }

std::string ZORInsAction::SoftwareMgtGetVersionToCommit() {
  return State(/*site=*/1500).GetVersionToCommit();
}

std::string ZORInsAction::SoftwareMgtGetVersionToRollback() {
  return State(/*site=*/1511).GetVersionToRollback();
}

std::string ZORInsAction::SoftwareMgtGetCurrentVersion() {
  return State(/*site=*/1522).GetInstalledVersionText();
}

std::string ZORInsAction::SoftwareMgtGetUnfinishedUpgradeLevel() {
  return State(/*site=*/1568).GetUnfinishedUpgradeLevel();
}

bool ZORInsAction::SoftwareMgtIsRollbackInterrupted() {
  return State(/*site=*/1569).IsRollbackInterrupted();
}

void ZORInsAction::SoftwareMgtReloadInstalledCmp() {
  State(/*site=*/1533).ReloadInstalledComponents();
}

std::vector<std::string> ZORInsAction::SoftwareMgtFindUnansweredPasswords(
    const ZORInsInstalledComponents& level) {
  return State(/*site=*/1556).FindUnansweredPasswords(level);
}

void ZORInsAction::SoftwareMgtReloadInstallData() {
  State(/*site=*/1545).RedoInstallModeDecision();
}
