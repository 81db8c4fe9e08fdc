// A question or an error report that stops the run until it is answered.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/enums.h"
#include "engine/core/result_code.h"

namespace XML {
class Element;
}

// Every constructor moves the error queue's messages into the dialog's two stacks.
class ZORInsModalDialog {
 public:
  using Answer = ZORInsEnum::ModalAnswer;
  using Answers = ZORInsEnum::ModalAnswers;

  ZORInsModalDialog(ResultCode code, Answers answers, bool show_stacks);
  ZORInsModalDialog(std::string message, ResultCode code, Answers answers, bool show_stacks);
  ZORInsModalDialog(std::string catalog, std::string key, ResultCode code, Answers answers,
                    bool show_stacks);
  // `id` selects more specific catalog texts; when it is empty, the code's severity does. `message`
  // is shown when the catalog has no text.
  ZORInsModalDialog(std::string message, std::string catalog, std::string key,
                    const std::string& id, ResultCode code, Answers answers, bool show_stacks);
  virtual ~ZORInsModalDialog() = default;

  virtual std::string GetTitle() const;
  virtual std::string GetMessage() const;
  virtual std::string GetAnswerText(Answer answer) const;
  // Whether the front end also offers to type a path, which it stores in modalAnswerText.
  virtual bool AskForPath() const { return false; }

  // In the order Exit, Abort, Retry, Ignore, NotAnError; presets are positions in this list. An
  // uninstallation offers Exit in place of Abort.
  const std::vector<Answer>& GetAnswers() const { return answers_; }
  // Ignore for a success that offers it; else Exit, offered or not.
  Answer GetDefaultAnswer() const;
  // Posts the answer on the modal channel. Exit also sets the return code and quits a waiting
  // panel.
  void GiveModalAnswer(Answer answer) const;
  // Answers Exit, with the return code of a run stopped by an error whatever the severity.
  void GiveUp() const;

  // Its severity tells whether the dialog reports a failure.
  ResultCode GetCode() const { return code_; }
  bool DisplayStack() const { return show_stacks_; }
  const std::vector<std::string>& GetUserStack() const { return user_stack_; }
  const std::vector<std::string>& GetTechStack() const { return tech_stack_; }

  // The name of the environment variable that presets this dialog's answer.
  std::string GetEnvVar() const;
  // The most specific text ending in `suffix` that the dialog's own catalog has.
  std::optional<std::string> GetCustomMessage(const std::string& suffix) const;
  std::shared_ptr<XML::Element> GetXMLReportElement() const;

 protected:
  const std::string& GetCatalog() const { return catalog_; }
  const std::string& GetKey() const { return key_; }

 private:
  void Quit(ZORInsEnum::ReturnCode code) const;

  std::string catalog_;
  std::string key_;
  std::string key_suffix_;
  std::string message_;
  ResultCode code_;
  std::vector<Answer> answers_;
  std::vector<std::string> user_stack_;
  std::vector<std::string> tech_stack_;
  bool show_stacks_;
};

// A dialog that a media describes:
//
//   <ReturnCode msgKey="InsertMedia" askForPath="true">
//     <Param value="2"/> <Button action="retry"/> <Button action="quit"/>
//   </ReturnCode>
class ZORInsModalDialogXML final : public ZORInsModalDialog {
 public:
  // The words of a Button's action, in the order in which the buttons are offered.
  static constexpr std::string_view kButtonWords[] = {"quit", "abort", "retry", "ok", "notAnError"};

  // The element's msgKey is the dialog's key, or else `key`, which names the dialog in its preset.
  ZORInsModalDialogXML(std::string catalog, const XML::Element& element, ResultCode code,
                       const std::string& key = {});

  std::string GetTitle() const override;
  std::string GetMessage() const override;
  std::string GetAnswerText(Answer answer) const override;
  bool AskForPath() const override { return ask_for_path_; }

 private:
  std::vector<std::string> parameters_;
  bool ask_for_path_;
};
