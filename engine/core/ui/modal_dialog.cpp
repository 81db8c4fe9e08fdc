#include "engine/core/ui/modal_dialog.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/communication.h"
#include "engine/core/xml_access.h"
#include "engine/media/state/db.h"
#include "setupbase/xml/element.h"

namespace {

using Answer = ZORInsModalDialog::Answer;
using Answers = ZORInsModalDialog::Answers;

constexpr ResultModule kMediaDialog{41};

struct AnswerNames {
  Answer answer;
  const char* key_suffix;
  std::string_view button;
};

// In the order of offering.
constexpr auto& kButtons = ZORInsModalDialogXML::kButtonWords;
constexpr AnswerNames kAnswerNames[] = {
    {Answer::Exit, ".Exit", kButtons[0]},
    {Answer::Abort, ".Abort", kButtons[1]},
    {Answer::Retry, ".Retry", kButtons[2]},
    {Answer::Ignore, ".Ignore", kButtons[3]},
    {Answer::NotAnError, ".NotAnError", kButtons[4]},
};

AnswerNames NamesOf(Answer answer) {
  const auto found = std::ranges::find(kAnswerNames, answer, &AnswerNames::answer);
  return found != std::end(kAnswerNames) ? *found : AnswerNames{answer, ".", "."};
}

struct SeverityNames {
  std::string key_suffix;
  std::string preset;
  std::string report_type;
};

SeverityNames NamesOf(Severity severity) {
  switch (severity) {
    case Severity::kSuccess:
      return {".actSuccess", "Success", "info"};
    case Severity::kWarning:
      return {".actWarning", "Warning", "warn"};
    case Severity::kError:
      return {".actError", "Error", "error"};
    case Severity::kFatal:
      return {".actFatal", "Fatal", "fatal"};
  }
  return {".actFatal", "", ""};
}

std::string SeveritySuffix(ResultCode code) { return NamesOf(SeverityOf(code)).key_suffix; }

bool IsUninstalling() {
  const ZORInsDB* state = ZORInsDB::GetInstance();
  return state != nullptr && state->GetInstallMode() == ZORInsEnum::InstallMode::Uninstall;
}

std::vector<Answer> ListAnswers(Answers answers) {
  if (answers.Has(Answer::Abort) && IsUninstalling()) {
    answers = answers.Without(Answer::Abort) | Answer::Exit;
  }
  std::vector<Answer> offered;
  for (const AnswerNames& names : kAnswerNames) {
    if (answers.Has(names.answer)) offered.push_back(names.answer);
  }
  return offered;
}

Answers ReadButtons(const XML::Element& element) {
  Answers answers;
  for (const auto& child : element.GetChildren()) {
    if (child->GetName() != "Button") continue;
    for (const AnswerNames& names : kAnswerNames) {
      if (child->GetAttributeValue("action") == names.button) answers |= names.answer;
    }
  }
  return answers;
}

std::string TechnicalLine(const ZORInsErrorQueue::Item& item) {
  if (item.code == 0) return item.message;
  const std::string code = WrapsStatus(item.code) ? ZORInsError::ToStatusHexa(StatusOf(item.code))
                                                  : ZORInsError::ToIdentifier(item.code);
  return item.message + " [" + code + "]";
}

std::optional<std::string> FindFirst(const std::string& catalog,
                                     const std::vector<std::string>& keys,
                                     const std::vector<std::string>& parameters = {}) {
  for (const std::string& key : keys) {
    if (auto text = ZORInsMsgCatalog::FindMessage(catalog, key, parameters)) return text;
  }
  return std::nullopt;
}

std::string AppendLines(std::string text, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) text += text.empty() ? line : '\n' + line;
  return text;
}

}  // namespace

ZORInsModalDialog::ZORInsModalDialog(ResultCode code, Answers answers, bool show_stacks)
    : code_(code), answers_(ListAnswers(answers)), show_stacks_(show_stacks) {
  for (const ZORInsErrorQueue::Item& item : ZORInsErrorQueue::GetIterator()) {
    if (item.type == ZORInsErrorQueue::Tech) {
      tech_stack_.push_back(TechnicalLine(item));
    } else {
      user_stack_.push_back(item.message);
    }
  }
  ZORInsErrorQueue::Clear();
}

ZORInsModalDialog::ZORInsModalDialog(std::string message, ResultCode code, Answers answers,
                                     bool show_stacks)
    : ZORInsModalDialog(code, answers, show_stacks) {
  message_ = std::move(message);
}

ZORInsModalDialog::ZORInsModalDialog(std::string catalog, std::string key, ResultCode code,
                                     Answers answers, bool show_stacks)
    : ZORInsModalDialog(code, answers, show_stacks) {
  catalog_ = std::move(catalog);
  key_ = std::move(key);
}

ZORInsModalDialog::ZORInsModalDialog(std::string message, std::string catalog, std::string key,
                                     const std::string& id, ResultCode code, Answers answers,
                                     bool show_stacks)
    : ZORInsModalDialog(std::move(catalog), std::move(key), code, answers, show_stacks) {
  message_ = std::move(message);
  key_suffix_ = id.empty() ? SeveritySuffix(code) : '.' + id;
}

std::string ZORInsModalDialog::GetTitle() const {
  if (auto title = GetCustomMessage(".Title")) return *title;
  return EngineMessage("Exceptions" + SeveritySuffix(code_) + ".Title");
}

std::string ZORInsModalDialog::GetMessage() const {
  return GetCustomMessage(".Text").value_or(message_);
}

std::string ZORInsModalDialog::GetAnswerText(Answer answer) const {
  const std::string suffix = NamesOf(answer).key_suffix;
  if (auto text = GetCustomMessage(suffix)) return *text;

  std::vector<std::string> keys{"Exceptions" + SeveritySuffix(code_) + suffix};
  if (IsUninstalling()) keys.push_back("Exceptions.Uninstall" + suffix);
  return FindFirst(kEngineCatalog, keys).value_or(EngineMessage("Exceptions" + suffix));
}

Answer ZORInsModalDialog::GetDefaultAnswer() const {
  const bool may_ignore = std::ranges::find(answers_, Answer::Ignore) != answers_.end();
  return IsSuccess(code_) && may_ignore ? Answer::Ignore : Answer::Exit;
}

void ZORInsModalDialog::GiveModalAnswer(Answer answer) const {
  using enum ZORInsEnum::ReturnCode;
  if (answer == Answer::Exit) return Quit(IsSuccess(code_) ? kCancelled : kLeftAfterError);
  ZORInsCommunication::GetInstance().modalChannel.Post(answer);
}

void ZORInsModalDialog::GiveUp() const { Quit(ZORInsEnum::ReturnCode::kLeftAfterError); }

void ZORInsModalDialog::Quit(ZORInsEnum::ReturnCode code) const {
  ZORInsCommunication& communication = ZORInsCommunication::GetInstance();
  communication.returnCode = code;
  communication.panelChannel.Post(ZORInsEnum::PanelAnswer::kQuit);
  communication.modalChannel.Post(Answer::Exit);
}

std::string ZORInsModalDialog::GetEnvVar() const {
  std::string name = catalog_ + (catalog_.empty() || key_.empty() ? "" : "_") + key_;
  if (name.empty()) name = NamesOf(SeverityOf(code_)).preset;
  return "ZORAdmPopupValue_" + name;
}

std::optional<std::string> ZORInsModalDialog::GetCustomMessage(const std::string& suffix) const {
  if (catalog_.empty()) return std::nullopt;
  const std::string specific = "Exceptions" + key_suffix_ + suffix;
  const std::string general = "Exceptions" + suffix;
  if (key_.empty()) return FindFirst(catalog_, {specific, general});
  return FindFirst(catalog_, {key_ + '.' + specific, key_ + '.' + general, specific, general});
}

std::shared_ptr<XML::Element> ZORInsModalDialog::GetXMLReportElement() const {
  const std::string type = NamesOf(SeverityOf(code_)).report_type;
  std::string message = GetMessage();
  if (!message.empty()) message += '\n';

  auto element = XML::Element::Create("Message");
  element->SetAttribute("msgKey", key_);
  element->SetAttribute("msgCatalog", catalog_);
  if (!type.empty()) element->SetAttribute("type", type);
  element->SetAttribute("id", ZORInsError::ToIdentifier(code_));
  element->SetAttribute("message", AppendLines(message, user_stack_));
  element->SetAttribute("techMessage", AppendLines({}, tech_stack_));
  return element;
}

ZORInsModalDialogXML::ZORInsModalDialogXML(std::string catalog, const XML::Element& element,
                                           ResultCode code, const std::string& key)
    : ZORInsModalDialog(std::move(catalog), element.GetAttributeValue("msgKey", key), code,
                        ReadButtons(element), /*show_stacks=*/!IsSuccess(code)),
      ask_for_path_(GetFlagAttribute(element, "askForPath")) {
  for (const auto& child : element.GetChildren()) {
    if (child->GetName() == "Param") parameters_.push_back(child->GetAttributeValue("value"));
  }
}

std::string ZORInsModalDialogXML::GetTitle() const {
  if (auto title = ZORInsMsgCatalog::FindMessage(GetCatalog(), GetKey() + ".Title")) return *title;
  return ZORInsModalDialog::GetTitle();
}

std::string ZORInsModalDialogXML::GetMessage() const {
  const std::string interface = ZORInsDB::Require(kMediaDialog, /*site=*/103).GetUISuffix();
  return FindFirst(GetCatalog(), {GetKey() + interface + ".Text", GetKey() + ".Text"}, parameters_)
      .value_or("");
}

std::string ZORInsModalDialogXML::GetAnswerText(Answer answer) const {
  const std::string button{NamesOf(answer).button};
  return FindFirst(GetCatalog(), {GetKey() + '.' + button, button}).value_or(EngineMessage(button));
}
