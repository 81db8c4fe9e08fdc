#include "engine/controllers/status/finish.h"

#include "engine/actions/launched_media.h"
#include "engine/controllers/groups/item_order.h"
#include "engine/core/flag_text.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/display.h"
#include "engine/media/description/media.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/state/db.h"
#include "engine/media/state/statistics.h"
#include "engine/variables/types/check_boxes.h"
#include "engine/variables/types/select_product.h"
#include "engine/variables/types/simple.h"
#include "engine/vocabulary/reserved_names.h"

namespace {

using Component = ZORInsControllerFinish::Component;
using SetBy = ZORInsVariable::SetBy;
using ZORInsEnum::InstallMode;
using ZORInsEnum::ResultStatus;

constexpr ResultModule kModule{64};

ZORInsDB& State() { return ZORInsDB::Require(kModule, /*site=*/46); }

bool IsAddOn(const ZORInsMedia& media) {
  return media.GetTypeBits() == ZORInsMedia::TypeBits::kAddOn;
}

enum class Listing { kNew, kIncluded, kNotListed };

Listing ListingOf(const ZORInsVariableSetting& product, const ZORInsVariable& choice) {
  const InstallMode mode = State().GetInstallMode();
  if (product.GetSetBy() == SetBy::kUser) return Listing::kNew;
  if (mode == InstallMode::FirstInstall && choice.GetSetBy() != SetBy::kUser) return Listing::kNew;
  if (mode == InstallMode::Upgrade) {
    const auto& installed = State().GetInstalledComponents().GetInstalledFiles();
    const auto entry = installed.find(product.GetItem());
    const bool is_current =
        entry != installed.end() && entry->second >= choice.GetMedia().GetLevel();
    return is_current ? Listing::kNotListed : Listing::kNew;
  }
  return product.GetSetBy() == SetBy::kPreviousInstall ? Listing::kNotListed : Listing::kIncluded;
}

// A feature can tell that its actions have not all succeeded through a boolean "<feature>_DONE".
bool IsReportedUndone(const std::string& feature, const ZORInsMedia& media) {
  std::string name = feature;
  std::ranges::replace(name, '.', '_');
  const auto done = media.GetVariableAs<ZORInsVariableBaseBoolean>(name + "_DONE", feature);
  return done && !done->GetValue();
}

void AppendList(std::vector<std::string>& lines, const char* heading_key,
                const std::vector<Component>& components, const std::string& suffix = {}) {
  if (components.empty()) return;
  lines.push_back(EngineMessage(heading_key));
  for (const Component& component : components) lines.push_back("  " + component.text + suffix);
}

}  // namespace

ZORInsControllerFinish::ZORInsControllerFinish(std::shared_ptr<ZORInsVariableCheckBoxes> variable)
    : ZORInsController{variable} {
  ListProducts();
  for (const Component& product : new_components_) CheckCompletion(product);
  ListExtraContent();
  for (auto* list : {&new_components_, &included_, &extra_content_}) {
    std::ranges::sort(*list, {}, &Component::text);
  }

  install_ok_ = State().GetResultStatus() == ResultStatus::kSuccess;
  if (install_ok_) items_ = variable->GetItems();
  for (ZORInsItemCheckBoxes& box : items_) {
    box.label = GetItemLabel(box.name, box.msgCatalog);
    if (!box.fixed) box.checked = GetEnteredTick(box.name, box.checked);
  }
}

void ZORInsControllerFinish::ListProducts() {
  const auto choice =
      GetVariable()->GetMedia().GetVariableAs<ZORInsVariableSelectProduct>(kSelectProductVariable);
  if (!choice) return;
  for (const ZORInsVariableSetting& product : choice->GetItemStates()) {
    if (!IsTrueText(product.GetValue())) continue;
    const Listing listing = ListingOf(product, *choice);
    if (listing == Listing::kNotListed) continue;
    (listing == Listing::kNew ? new_components_ : included_)
        .push_back({product.GetItem(), choice->GetItemLabel(product.GetItem())});
  }
}

void ZORInsControllerFinish::CheckCompletion(const Component& product) const {
  ZORInsMedia& media = GetVariable()->GetMedia();
  bool reported = false;
  for (const ZORInsFeature* feature : media.CollectIncludedFeatures(product.feature)) {
    if (!IsReportedUndone(feature->GetName(), media)) continue;
    if (!std::exchange(reported, true)) {
      ZORInsLoggers::LogLine(ZORInsLoggers::Errors, "Installation of " + product.text + " (" +
                                                        product.feature + "): failed.");
      State().SetResultStatus(ResultStatus::kErrors);
    }
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors,
                           "  " + feature->GetName() + " DONE condition is false.");
  }
}

void ZORInsControllerFinish::ListExtraContent() {
  const ZORInsMedia& media = GetVariable()->GetMedia();
  const auto offer = media.GetVariableAs<ZORInsVariableCheckBoxes>(kExtraContentVariable);
  if (!offer || !offer->IsFixed()) return;
  const bool selected = offer->IsItemSelected(kAllItem);
  ZORInsStatistics::GetInstance().SetExtraContentSelected(selected);
  if (!selected) return;
  for (const ZORInsItemCheckBoxes& item : offer->GetItems()) {
    if (item.setBy == SetBy::kPreviousInstall) continue;
    const ZORInsFeature* feature = media.FindFeature(item.name);
    extra_content_.push_back({item.name, feature ? feature->GetDescription() : item.name});
  }
}

std::vector<std::string> ZORInsControllerFinish::GetContent() const {
  if (IsAddOn(GetVariable()->GetMedia())) return GetLaunchedMediaContent();
  std::vector<std::string> lines;
  if (State().GetResultStatus() == ResultStatus::kAborted) return lines;
  AppendList(lines, "Media.Products", new_components_, install_ok_ ? "" : GetMessage(".Failed"));
  if (!new_components_.empty()) lines.emplace_back();
  AppendList(lines, "Media.AutoIncludes", included_);
  if (!included_.empty()) lines.emplace_back();
  AppendList(lines, "Media.AdditionalContent", extra_content_);
  return lines;
}

std::vector<std::string> ZORInsControllerFinish::GetLaunchedMediaContent() const {
  std::vector<std::string> lines;
  const auto append = [&](const char* heading_suffix, const std::vector<std::string>& media) {
    if (media.empty()) return;
    lines.push_back(GetMessage(heading_suffix));
    lines.insert(lines.end(), media.begin(), media.end());
  };
  const LaunchedMedia& launched = LaunchedMedia::GetInstance();
  append(".InstallOk", launched.succeeded);
  append(".InstallFailed", launched.failed);
  append(".InstallCanceled", launched.canceled);
  return lines;
}

void ZORInsControllerFinish::Select(int index, bool checked) {
  if (auto* box = ItemAt(items_, index); box && !box->fixed) box->checked = checked;
}

std::string ZORInsControllerFinish::GetNextButtonLabel() const {
  return ZORInsMsgCatalog::BuildMessage("ZORInsUIFinish", "FinishPanel.Next");
}

std::string ZORInsControllerFinish::GetMsgKey() const {
  if (IsAddOn(*State().GetMedia())) return "FinishAM";
  return install_ok_ ? GetVariable()->GetName() : "FinishFailed";
}

ZORInsEnum::PanelAnswer ZORInsControllerFinish::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerFinish::Check() { return kModule.Success(); }

void ZORInsControllerFinish::Commit() {
  auto& variable = VariableAs<ZORInsVariableCheckBoxes>();
  for (const ZORInsItemCheckBoxes& box : items_) {
    if (!box.fixed) variable.SetItemChecked(box.name, box.checked, SetBy::kUser);
  }
}

bool ZORInsControllerFinish::SetDefaultValue_impl(bool silent) {
  if (items_.empty()) return silent;
  std::string errors;
  // The installation is done by now: an unanswered item keeps the tick that the media gives it.
  for (ZORInsItemCheckBoxes& box : items_) {
    if (!box.fixed) TakeItemPreset(box.name, /*silent=*/false, box.checked, errors);
  }
  if (!errors.empty()) throw ZORInsError::Exception{errors, kModule.Error()};
  return false;
}

std::optional<std::string> ZORInsControllerFinish::GetLabel(int number) const {
  const ZORInsMedia& media = GetVariable()->GetMedia();
  const auto target =
      media.GetVariableAs<ZORInsVariablePath>(kTargetPathVariable, GetVariable()->GetFeature());
  if (number == 1 && target) {
    return GetMessageOr(".Label1", "",
                        {media.GetProductInfo("versionLongName"), "",
                         GetMediaTypeText(media.GetType()), target->GetValue()});
  }
  if (number == 2 && !install_ok_) {
    return GetMessageOr(".Label2", "", {ZORInsLoggers::GetLogPath(ZORInsLoggers::Errors)});
  }
  return std::nullopt;
}
