// The base of the panels whose value is one line of text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/controllers/controller.h"

class ZORInsVariableBaseString;

// The text of an expandable variable is checked expanded and committed as it was typed.
class ZORInsControllerBaseString : public ZORInsController {
 public:
  const std::string& GetText() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

  bool AllowClear() const override { return true; }
  void Commit() override;
  void ExpandDefault() override;

 protected:
  explicit ZORInsControllerBaseString(std::shared_ptr<ZORInsVariableBaseString> variable);

  bool SetDefaultValue_impl(bool silent) override;
  std::string GetResumeText_impl() const override;
  std::optional<std::string> GetPendingValue() const override { return text_; }

  // The text to check. Nothing, with the reason queued, when it cannot be expanded.
  std::optional<std::string> GetExpandedText() const;
  // The text as the variable will take it, before it is expanded.
  virtual std::string GetTextAsTaken() const { return text_; }
  // Each of these queues its reason for a false answer. kNoBound and an empty pattern accept all.
  bool Matches(const std::string& text, const std::string& pattern) const;
  bool HasLengthWithin(const std::string& text, int min, int max) const;
  std::optional<int> ParseNumberWithin(const std::string& text, int min, int max) const;

  static ResultCode Verdict(ResultModule module, bool accepted) {
    return accepted ? module.Success() : module.Error();
  }

 private:
  // The variable's own value while it is not expanded, and what its expansion gave last.
  struct Default {
    std::string expression;
    std::optional<std::string> shown;
  };

  std::string text_;
  std::optional<Default> default_;
};
