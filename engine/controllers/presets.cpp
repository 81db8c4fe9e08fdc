// Where a controller's first value comes from: the records, the answers, or an earlier visit.

#include <optional>
#include <string>

#include "engine/controllers/controller.h"
#include "engine/core/flag_text.h"
#include "engine/media/state/db.h"
#include "engine/variables/variable.h"
#include "engine/vocabulary/setting.h"

namespace {

const ZORInsDB& State() { return ZORInsDB::Require(ZORInsController::kBaseModule, /*site=*/408); }

// What the records or the answers say about the variable, when they give it a value.
std::optional<ZORInsDB::PreviousValue> FindValuePreset(const ZORInsVariable& variable) {
  const ZORInsDB* state = ZORInsDB::GetInstance();
  const std::string& name = variable.GetName();
  const std::string& feature = variable.GetFeature();
  if (!state || !state->HasPreviousValue(name, {}, feature)) return std::nullopt;
  ZORInsDB::PreviousValue previous = state->GetPreviousValue(name, {}, feature);
  if (!previous.setting.HasValue()) return std::nullopt;
  return previous;
}

}  // namespace

auto ZORInsController::FindPreset(const std::string& item) -> std::optional<Preset> {
  using Source = ZORInsDB::PreviousValue::Source;
  const std::string& name = variable_->GetName();
  const std::string& feature = variable_->GetFeature();
  if (!State().HasPreviousValue(name, item, feature)) return std::nullopt;

  const ZORInsDB::PreviousValue previous = State().GetPreviousValue(name, item, feature);
  preset_by_answer_ |= previous.source == Source::kAnswer;
  Preset preset{std::nullopt, previous.fixed, previous.source == Source::kRecord};
  if (previous.setting.HasValue()) {
    const std::string& value = previous.setting.GetValue();
    preset.value = previous.fixed ? value : GetEnteredValue(item).value_or(value);
  }
  return preset;
}

bool ZORInsController::HasPresetValue() const { return FindValuePreset(*variable_).has_value(); }

ZORInsPendingValues ZORInsController::GetPendingValues() const {
  return [this](const ZORInsVariable& variable) -> std::optional<std::string> {
    for (const ZORInsController* neighbour : neighbours_) {
      if (neighbour->GetVariable().get() == &variable) return neighbour->GetPendingValue();
    }
    // A fixed answer or record is the value that the variable will get when its panel comes.
    const std::optional<ZORInsDB::PreviousValue> preset = FindValuePreset(variable);
    if (!preset || !preset->fixed) return std::nullopt;
    return preset->setting.GetValue();
  };
}

bool ZORInsController::TakePreset(bool silent, ResultModule module, std::string& value) {
  const std::string& name = variable_->GetName();
  const std::optional<Preset> preset = FindPreset();
  // An uninstallation and a software management work with what the installation holds: a value
  // that nobody gave stays the one that its records gave, as when the panel is not shown.
  const ZORInsEnum::InstallMode mode = State().GetInstallMode();
  const bool works_on_records =
      mode == ZORInsEnum::InstallMode::Uninstall || mode == ZORInsEnum::InstallMode::SoftwareMgt;
  if (!preset) {
    if (!silent || works_on_records) return false;
    throw ZORInsError::Exception{"A silent run has no answer for the variable " + name + ". " +
                                     State().DescribeMissingAnswer(name),
                                 module.Error()};
  }
  if (!preset->value) {
    throw ZORInsError::Exception{"The answer for the variable " + name + " gives no value. " +
                                     State().DescribeMissingAnswer(name),
                                 module.Error()};
  }
  value = *preset->value;
  return preset->fixed;
}

bool ZORInsController::TakeItemPreset(const std::string& item, bool silent, bool& ticked,
                                      std::string& errors) {
  const std::optional<Preset> preset = FindPreset(item);
  if (preset && preset->value) {
    ticked = IsTrueText(*preset->value);
    return preset->fixed;
  }
  if (!preset && !silent) return false;

  const std::string& name = variable_->GetName();
  if (!errors.empty()) errors += '\n';
  errors +=
      (preset ? "The answer for the item " + item + " of the variable " + name + " gives no value. "
              : "A silent run has no answer for the item " + item + " of the variable " + name +
                    ". ") +
      State().DescribeMissingAnswer(name + "." + item, "true");
  return false;
}

std::optional<std::string> ZORInsController::GetEnteredValue(const std::string& item) const {
  const std::string& name = variable_->GetName();
  return State().GetUserValue(item.empty() ? name : name + '.' + item, variable_->GetFeature());
}

bool ZORInsController::GetEnteredTick(const std::string& item, bool otherwise) const {
  const std::optional<std::string> entered = GetEnteredValue(item);
  return entered ? IsTrueText(*entered) : otherwise;
}
