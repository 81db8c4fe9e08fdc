// The values that variables get from earlier installations, from answers and from this run's
// panels.

#include "engine/core/error_queue.h"
#include "engine/core/msg_catalog.h"
#include "engine/media/description/media.h"
#include "engine/media/records/install_data.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/radio_buttons.h"
#include "engine/variables/user_intentions.h"
#include "engine/vocabulary/feature_name.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/resolution.h"

namespace {

using AnswerMode = ZORInsVariable::PreviousAMValueMode;
using ProtectedEntries = ZORInsUserIntentions::ProtectedEntries;
using ZORInsEnum::InstallMode;

// As root, only answers that nobody else could have written or put in the file's place.
bool AnswersFileExists(const std::string& path) {
  ZORInsIO::RequireTrustedInput(path);
  if (ZORInsIO::Exists(path)) return true;
  ZORInsErrorQueue::Push(kEngineCatalog, "Silent.FileNotFound", {path}, ZORInsErrorQueue::User);
  return false;
}

const ZORInsVariableSetting* FindRecorded(const ZORInsDB& state, const std::string& name,
                                          const std::string& item, const std::string& feature) {
  return state.GetInstallData().GetSettings().Find(
      ZORInsVariableSetting::MakeKey(name, item, feature));
}

// Each item of a radio group has its own key, so the answers may choose several. One of them
// counts.
const ZORInsVariableSetting* FindAnswer(const ZORInsUserIntentions& answers,
                                        const ZORInsVariable* variable, const std::string& name,
                                        const std::string& item) {
  if (item.empty()) return answers.HasVariable(name) ? &answers.GetVariable(name) : nullptr;
  if (!answers.HasItem(name, item)) return nullptr;
  if (const auto* group = dynamic_cast<const ZORInsVariableRadioButtons*>(variable)) {
    const ZORInsVariableSetting* choice = answers.FindChoice(*group);
    if (choice != nullptr && choice->GetItem() != item) return nullptr;
  }
  return &answers.GetItem(name, item);
}

bool MayChangeRecordedValue(const ZORInsVariable* variable, InstallMode mode) {
  if (variable == nullptr) return false;
  if (mode == InstallMode::Reconfig) return variable->IsReconfigurable();
  return (mode == InstallMode::Additional || mode == InstallMode::Upgrade) &&
         variable->IsVolatile();
}

// In an interactive run with a --varxml file, each variable says what becomes of its answer.
std::optional<AnswerMode> ImposedMode(const ZORInsDB& state, const ZORInsVariable* variable) {
  if (variable == nullptr || !state.HasValuesXMLFile() || state.IsSilent()) return std::nullopt;
  return variable->GetPreviousAMValue();
}

}  // namespace

void ZORInsDB::SetCommandLineValues(const std::vector<std::string>& assignments) {
  for (const std::string& text : assignments) {
    if (const std::size_t equals = text.find('='); equals != std::string::npos) {
      answers_->Add(text.substr(0, equals), text.substr(equals + 1), /*fixed=*/true);
    }
  }
}

bool ZORInsDB::LoadValuesTextFile(const std::string& path) {
  if (!AnswersFileExists(path)) return false;
  answers_->ReadTextFile(path);
  answers_->ToXML("TextFile");
  values_text_path_ = path;
  return true;
}

bool ZORInsDB::LoadUserIntentionsFile(const std::string& path) {
  if (!AnswersFileExists(path)) return false;
  answers_->ReadXMLFile(path, ProtectedEntries::kRefuse);
  user_intentions_path_ = path;
  answers_->ToXML("UserIntentions.xml");
  return true;
}

bool ZORInsDB::LoadValuesXMLFile(const std::string& path) {
  if (!AnswersFileExists(path)) return false;
  answers_->ReadXMLFile(path, ProtectedEntries::kSkip);
  values_xml_path_ = path;
  return true;
}

std::string ZORInsDB::DescribeMissingAnswer(const std::string& name,
                                            const std::string& value) const {
  std::string read;
  for (const auto& [option, path] :
       {std::pair{"--varlist", &values_text_path_}, std::pair{"--silent", &user_intentions_path_},
        std::pair{"--varxml", &values_xml_path_}}) {
    if (!path->empty())
      read += (read.empty() ? " (read: " : ", ") + std::string{option} + " " + *path;
  }
  if (!read.empty()) read += ")";
  const std::string answer = name + "=" + value;
  return "Give it with --var " + answer + ", or as a line " + answer + " in the file of --varlist" +
         read + ".";
}

bool ZORInsDB::HasPreviousValue(const std::string& name, const std::string& item,
                                const std::string& feature) const {
  if (FindRecorded(*this, name, item, feature) != nullptr) return true;
  const auto variable = media_->GetVariable(name, feature);
  return FindAnswer(*answers_, variable.get(), name, item) != nullptr &&
         ImposedMode(*this, variable.get()) != AnswerMode::kNone;
}

ZORInsDB::PreviousValue ZORInsDB::GetPreviousValue(const std::string& name, const std::string& item,
                                                   const std::string& feature) const {
  using enum PreviousValue::Source;
  const auto variable = media_->GetVariable(name, feature);
  if (const ZORInsVariableSetting* recorded = FindRecorded(*this, name, item, feature)) {
    if (!MayChangeRecordedValue(variable.get(), install_mode_)) return {*recorded, true, kRecord};
    if (!FindAnswer(*answers_, variable.get(), name, item)) return {*recorded, false, kRecord};
  }
  const ZORInsVariableSetting& answer =
      item.empty() ? answers_->GetVariable(name) : answers_->GetItem(name, item);
  const AnswerMode mode = ImposedMode(*this, variable.get()).value_or(AnswerMode::kNone);
  const bool fixed = mode == AnswerMode::kNone ? answer.IsFixed() : mode == AnswerMode::kFix;
  return {answer, fixed, answers_->IsRecovered(answer) ? kRecoveredAnswer : kAnswer};
}

void ZORInsDB::SetUserValue(const std::string& reference, const std::string& feature,
                            std::string value) {
  user_values_[ZORInsFeatureNamePrefix(feature) + reference] = std::move(value);
}

std::optional<std::string> ZORInsDB::GetUserValue(const std::string& reference,
                                                  const std::string& feature) const {
  const auto found = user_values_.find(ZORInsFeatureNamePrefix(feature) + reference);
  if (found == user_values_.end()) return std::nullopt;
  return found->second;
}
