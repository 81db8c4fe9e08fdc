// From an action's result code to a dialog, or to the answer that the media gives in its place.

#include <algorithm>

#include "engine/actions/action.h"
#include "engine/core/error_queue.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/modal_dialog.h"
#include "engine/media/state/db.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsEnum::InstallMode;
using ZORInsEnum::ModalAnswer;
using ZORInsEnum::ModalAnswers;

constexpr std::pair<std::string_view, ModalAnswer> kAnswerWords[] = {
    {"ignoreError", ModalAnswer::Ignore},
    {"retryAction", ModalAnswer::Retry},
    {"abortInstall", ModalAnswer::Abort},
    {"exitInstaller", ModalAnswer::Exit},
};

// Empty for a severity without a name.
std::string SeverityAttribute(ResultCode code) {
  constexpr const char* kNames[] = {"actSuccess", "actWarning", "actError", "actFatal"};
  const Severity severity = SeverityOf(code);
  return severity <= Severity::kFatal ? kNames[static_cast<unsigned>(severity)] : "";
}

bool IsUserMessageQueued() {
  const auto items = ZORInsErrorQueue::GetIterator();
  return std::ranges::any_of(items, [](const ZORInsErrorQueue::Item& item) {
    return item.type == ZORInsErrorQueue::User;
  });
}

std::string Or(const std::string& text, const std::string& fallback) {
  return text.empty() ? fallback : text;
}

}  // namespace

std::unique_ptr<ZORInsModalDialog> ZORInsAction::BuildResultDialog(
    ResultCode code, AnswerChannel<ModalAnswer>& channel) const {
  const std::string catalog = Or(GetAttribute("msgCatalog"), kEngineCatalog);
  if (return_code_element_) {
    // A rule without msgKey is the action's own question, preset by its id as any other.
    return std::make_unique<ZORInsModalDialogXML>(catalog, *return_code_element_, code,
                                                  Or(GetAttribute("msgKey"), id_));
  }

  const ModalAnswers answers = GetAnswersFor(code);
  const bool failed = !IsSuccess(code);
  // A failure that nobody is asked about is still told, by a dialog without answers.
  if (answers.Without(ModalAnswer::NotAnError).IsEmpty() && !(answers.IsEmpty() && failed)) {
    channel.Post(answers.IsEmpty() ? ModalAnswer::None : ModalAnswer::NotAnError);
    return nullptr;
  }

  if (failed) ReportFailure();
  const bool unexplained = failed && !IsUserMessageQueued();
  return std::make_unique<ZORInsModalDialog>(
      unexplained ? EngineMessage("Install.ActionError") : "", catalog,
      Or(GetAttribute("msgKey"), id_), GetErrorKey(NumberOf(code)), code, answers,
      /*show_stacks=*/failed);
}

ModalAnswers ZORInsAction::GetAnswersFor(ResultCode code) const {
  for (const std::string& attribute : {GetErrorKey(NumberOf(code)), SeverityAttribute(code)}) {
    if (const auto answers = ParseAnswers(GetAttribute(attribute))) return *answers;
  }
  return GetDefaultAnswers(code);
}

std::optional<ModalAnswers> ZORInsAction::ParseAnswers(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text == "notAnError") return ModalAnswer::NotAnError;
  ModalAnswers answers;
  for (const auto& [word, answer] : kAnswerWords) {
    if (text.find(word) != text.npos) answers |= answer;
  }
  return answers;
}

ModalAnswers ZORInsAction::GetDefaultAnswers(ResultCode code) const {
  using enum ModalAnswer;
  if (IsSuccess(code)) return {};
  if (SeverityOf(code) == Severity::kWarning) return {Ignore, Abort};
  if (SeverityOf(code) == Severity::kFatal) return Exit;

  const ZORInsDB& state = ZORInsDB::Require(kBaseModule, /*site=*/1848);
  if (state.GetInstallMode() == InstallMode::Uninstall) return {Exit, NotAnError};
  if (state.GetInstallMode() == InstallMode::SoftwareMgt || state.IsRollbackEnabled()) return Exit;
  return Abort;
}

std::string ZORInsAction::GetErrorKey(unsigned number) const {
  const auto key = std::ranges::find(class_.error_keys, number, &ActionErrorKey::number);
  return key == class_.error_keys.end() ? "" : "act" + std::string{key->name};
}

void ZORInsAction::ReportFailure() const {
  ZORInsErrorQueue::Push("Action " + GetTagName() + " from feature " + feature_ + " failed.",
                         ZORInsErrorQueue::Tech);
  if (!id_.empty()) ZORInsErrorQueue::Push("Action ID: " + id_, ZORInsErrorQueue::Tech);
  // The files may be gone already, and an uninstallation that fails keeps the records, so each
  // later one would fail the same way but for the switch.
  const ZORInsDB* state = ZORInsDB::GetInstance();
  if (state && state->GetInstallMode() == InstallMode::Uninstall) {
    ZORInsErrorQueue::Push(EngineMessage("Uninstall.ActionFailed", {kOnlyFileActionsSwitch}),
                           ZORInsErrorQueue::User);
  }
}

ResultCode ZORInsAction::Fail(std::string reason, unsigned number) const {
  ZORInsErrorQueue::Push(std::move(reason), ZORInsErrorQueue::Tech);
  return Error(number);
}
