#include "engine/controllers/groups/extra_content.h"

#include <algorithm>

#include "engine/core/flag_text.h"
#include "engine/core/ui/display.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/check_boxes.h"
#include "engine/vocabulary/reserved_names.h"

namespace {

constexpr ResultModule kModule{67};

}  // namespace

ZORInsControllerExtraContent::ZORInsControllerExtraContent(
    std::shared_ptr<ZORInsVariableCheckBoxes> variable)
    : ZORInsController{variable}, selected_{GetEnteredTick(kAllItem, /*otherwise=*/true)} {
  std::uint64_t size = 0;
  for (const ZORInsItemCheckBoxes& item : variable->GetItems()) {
    if (item.setBy == ZORInsVariable::SetBy::kPreviousInstall) continue;
    const ZORInsFeature* feature = variable->GetMedia().FindFeature(item.name);
    descriptions_.push_back(feature ? feature->GetDescription() : item.name);
    if (feature) size += feature->GetActionsDiskSpace();
  }
  std::ranges::sort(descriptions_);
  size_label_ = GetMessageOr(".Size", "", GetSizeParams(size));
}

std::string ZORInsControllerExtraContent::GetExtraContentLabel() const {
  return GetMessageOr(".AdditionalContent", GetName());
}

ZORInsEnum::PanelAnswer ZORInsControllerExtraContent::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerExtraContent::Check() { return kModule.Success(); }

void ZORInsControllerExtraContent::Commit() {
  VariableAs<ZORInsVariableCheckBoxes>().SetItemChecked(kAllItem, selected_,
                                                        ZORInsVariable::SetBy::kUser);
}

bool ZORInsControllerExtraContent::SetDefaultValue_impl(bool silent) {
  const ZORInsDB& state = ZORInsDB::Require(kModule, /*site=*/121);
  std::optional<Preset> preset = FindPreset(kAllItem);
  if (!preset && !silent) return false;
  if (!preset || !preset->value) {
    const std::string item = GetVariable()->GetName() + "." + kAllItem;
    throw ZORInsError::Exception{
        "A silent run has no answer for " + item + ". " + state.DescribeMissingAnswer(item, "true"),
        kModule.Error()};
  }
  // What was declined at the first installation can still be added.
  if (!IsTrueText(*preset->value) &&
      state.GetInstallMode() == ZORInsEnum::InstallMode::Additional) {
    GetVariable()->SetVolatile(true);
    if (auto renewed = FindPreset(kAllItem)) preset = std::move(renewed);
  }
  selected_ = IsTrueText(preset->value.value_or(""));
  const bool recovering = state.GetIncompleteChoice() != ZORInsEnum::IncompleteChoice::kNotAsked;
  return preset->fixed && (silent || selected_ || recovering);
}

std::string ZORInsControllerExtraContent::GetResumeText_impl() const {
  std::string list;
  if (selected_) {
    for (const std::string& description : descriptions_) list += "\n  " + description;
  } else {
    list = GetMessageOr(".None", "");
  }
  return GetMessageOr(".Resume", GetName() + ':' + list, {list});
}
