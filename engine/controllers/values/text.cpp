#include "engine/controllers/values/text.h"

#include "engine/core/ui/display.h"
#include "engine/variables/types/simple.h"

namespace {

constexpr ResultModule kEmail{51};
constexpr ResultModule kNumeric{55};
constexpr ResultModule kPassword{56};
constexpr ResultModule kText{62};
constexpr ResultModule kUrl{63};

}  // namespace

ZORInsControllerText::ZORInsControllerText(std::shared_ptr<ZORInsVariableText> variable)
    : ZORInsControllerBaseString{std::move(variable)} {}

ZORInsEnum::PanelAnswer ZORInsControllerText::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerText::Check() {
  const auto& variable = VariableAs<ZORInsVariableText>();
  const std::optional<std::string> text = GetExpandedText();
  return Verdict(kText, text && HasLengthWithin(*text, variable.GetMin(), variable.GetMax()) &&
                            Matches(*text, variable.GetPattern()));
}

ZORInsControllerPassword::ZORInsControllerPassword(std::shared_ptr<ZORInsVariablePassword> variable)
    : ZORInsControllerBaseString{std::move(variable)} {}

ZORInsEnum::PanelAnswer ZORInsControllerPassword::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerPassword::Check() {
  const auto& variable = VariableAs<ZORInsVariablePassword>();
  const bool accepted = HasLengthWithin(GetText(), variable.GetMin(), variable.GetMax()) &&
                        Matches(GetText(), variable.GetPattern());
  // Offered again, a refused password would look like one that is kept.
  if (!accepted) SetText({});
  return Verdict(kPassword, accepted);
}

ZORInsControllerEmail::ZORInsControllerEmail(std::shared_ptr<ZORInsVariableEmail> variable)
    : ZORInsControllerBaseString{std::move(variable)} {}

ZORInsEnum::PanelAnswer ZORInsControllerEmail::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerEmail::Check() {
  const std::optional<std::string> text = GetExpandedText();
  return Verdict(kEmail, text && Matches(*text, ZORInsVariableEmail::kPattern));
}

ZORInsControllerURL::ZORInsControllerURL(std::shared_ptr<ZORInsVariableURL> variable)
    : ZORInsControllerBaseString{std::move(variable)} {}

ZORInsEnum::PanelAnswer ZORInsControllerURL::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerURL::Check() {
  const std::optional<std::string> text = GetExpandedText();
  return Verdict(kUrl, text && Matches(*text, VariableAs<ZORInsVariableURL>().GetPattern()));
}

ZORInsControllerNumeric::ZORInsControllerNumeric(std::shared_ptr<ZORInsVariableNumeric> variable)
    : ZORInsControllerBaseString{std::move(variable)} {}

ZORInsEnum::PanelAnswer ZORInsControllerNumeric::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerNumeric::Check() {
  const auto& variable = VariableAs<ZORInsVariableNumeric>();
  return Verdict(kNumeric,
                 ParseNumberWithin(GetText(), variable.GetMin(), variable.GetMax()).has_value());
}
