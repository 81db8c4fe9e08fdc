#include "engine/controllers/values/base_string.h"

#include <charconv>

#include "engine/core/error_queue.h"
#include "engine/core/pattern.h"
#include "engine/media/description/media.h"
#include "engine/variables/types/simple.h"
#include "setupbase/text/strings.h"

namespace {

constexpr ResultModule kModule{65};

}  // namespace

ZORInsControllerBaseString::ZORInsControllerBaseString(
    std::shared_ptr<ZORInsVariableBaseString> variable)
    : ZORInsController{variable} {
  if (const std::optional<std::string> entered = GetEnteredValue()) {
    text_ = *entered;
  } else if (variable->IsFixed() || !variable->IsExpandable()) {
    text_ = variable->GetValue();
  } else {
    // The default may refer to another variable of the same step, whose value is not known before
    // the step's defaults are in; and the answers or the records may replace it.
    text_ = variable->GetRawValue();
    if (!HasPresetValue()) default_ = Default{text_, std::nullopt};
  }
}

void ZORInsControllerBaseString::Commit() {
  VariableAs<ZORInsVariableBaseString>().SetValue(text_, ZORInsVariable::SetBy::kUser);
}

void ZORInsControllerBaseString::ExpandDefault() {
  if (!default_) return;
  if (default_->shown && *default_->shown != text_) {
    default_.reset();
    return;
  }
  const ZORInsVariable& variable = *GetVariable();
  text_ = variable.GetMedia().ExpandExpression(default_->expression, variable.GetFeature(),
                                               Passwords::kShown, GetPendingValues());
  default_->shown = text_;
}

bool ZORInsControllerBaseString::SetDefaultValue_impl(bool silent) {
  return TakePreset(silent, kModule, text_);
}

std::string ZORInsControllerBaseString::GetResumeText_impl() const {
  const std::string shown = GetVariable()->HideIfPassword(text_);
  return GetMessageOr(".Resume", GetName() + ": " + shown, {shown});
}

std::optional<std::string> ZORInsControllerBaseString::GetExpandedText() const {
  const ZORInsVariable& variable = *GetVariable();
  if (!variable.IsExpandable()) return text_;
  try {
    return variable.GetMedia().ExpandExpression(GetTextAsTaken(), variable.GetFeature(),
                                                Passwords::kShown, GetPendingValues());
  } catch (const std::exception&) {
    QueueRefusal("Text", ".BadExpression");
    return std::nullopt;
  }
}

bool ZORInsControllerBaseString::Matches(const std::string& text,
                                         const std::string& pattern) const {
  try {
    if (pattern.empty() || MatchesPattern(text, pattern)) return true;
  } catch (const std::exception& error) {
    // The pattern does not compile, or is too much work for this text.
    ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::Tech);
  }
  const bool is_email = GetVariable()->GetType() == ZORInsVariable::Type::Email;
  QueueRefusal("Text", is_email ? ".BadEmail" : ".BadPattern", {pattern});
  return false;
}

bool ZORInsControllerBaseString::HasLengthWithin(const std::string& text, int min, int max) const {
  const auto length = static_cast<std::ptrdiff_t>(ZORInsString::CountCharacters(text));
  if (min != kNoBound && length < min) {
    QueueRefusal("Text", ".TooShort", {std::to_string(min)});
  } else if (max != kNoBound && length > max) {
    QueueRefusal("Text", ".TooLong", {std::to_string(max)});
  } else {
    return true;
  }
  return false;
}

std::optional<int> ZORInsControllerBaseString::ParseNumberWithin(const std::string& text, int min,
                                                                 int max) const {
  int number = 0;
  const char* const end = text.data() + text.size();
  const auto [parsed_to, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc{} || parsed_to != end) {
    QueueRefusal("Numeric", ".NotANumber");
  } else if (min != kNoBound && number < min) {
    QueueRefusal("Numeric", ".TooSmall", {std::to_string(min)});
  } else if (max != kNoBound && number > max) {
    QueueRefusal("Numeric", ".TooLarge", {std::to_string(max)});
  } else {
    return number;
  }
  return std::nullopt;
}
