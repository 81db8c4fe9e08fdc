#include "engine/controllers/groups/radio_buttons.h"

#include "engine/controllers/groups/item_order.h"
#include "engine/core/exception.h"
#include "engine/core/flag_text.h"
#include "engine/core/ui/display.h"
#include "engine/media/state/db.h"

namespace {

constexpr ResultModule kModule{59};

}  // namespace

ZORInsControllerRadioButtons::ZORInsControllerRadioButtons(
    std::shared_ptr<ZORInsVariableRadioButtons> variable)
    : ZORInsController{variable}, items_{variable->GetItems()} {
  for (ZORInsItemRadioButtons& item : items_) item.label = GetItemLabel(item.name, item.msgCatalog);
  SortItems(items_, variable->GetSort());
  for (int i = 0; i < std::ssize(items_); ++i) {
    if (GetEnteredTick(items_[i].name, variable->IsItemSelected(items_[i].name))) selected_ = i;
  }
}

void ZORInsControllerRadioButtons::Select(int index) {
  if (ItemAt(items_, index)) selected_ = index;
}

ZORInsVariableRadioButtons::UIStyle ZORInsControllerRadioButtons::GetUIStyle() const {
  return VariableAs<ZORInsVariableRadioButtons>().GetUIStyle();
}

ZORInsEnum::PanelAnswer ZORInsControllerRadioButtons::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerRadioButtons::Check() { return kModule.Success(); }

void ZORInsControllerRadioButtons::Commit() {
  if (items_.empty()) return;
  VariableAs<ZORInsVariableRadioButtons>().SetValue(items_[selected_].name,
                                                    ZORInsVariable::SetBy::kUser);
}

// Answers name only the chosen item, so in a reconfiguration a recorded choice turns up beside it.
bool ZORInsControllerRadioButtons::SetDefaultValue_impl(bool silent) {
  std::optional<Preset> choice;
  for (int i = 0; i < std::ssize(items_); ++i) {
    const std::optional<Preset> preset = FindPreset(items_[i].name);
    if (!preset || !IsTrueText(preset->value.value_or(""))) continue;
    if (!choice || (choice->from_record && !preset->from_record)) {
      choice = preset;
      selected_ = i;
    }
  }
  if (!choice && silent) {
    const std::string& name = GetVariable()->GetName();
    throw ZORInsError::Exception{
        "A silent run has no answer for the variable " + name + ". " +
            ZORInsDB::Require(kModule, /*site=*/57).DescribeMissingAnswer(name + ".CHOICE", "true"),
        kModule.Error()};
  }
  return choice && choice->fixed;
}

std::string ZORInsControllerRadioButtons::GetResumeText_impl() const {
  if (items_.empty()) return {};
  const std::string& label = items_[selected_].label;
  return GetMessageOr(".Resume", GetName() + ": " + label, {label});
}
