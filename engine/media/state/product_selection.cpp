// The check of the administrator's choice of products, once it is fixed.

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/actions/journal/journal.h"
#include "engine/media/description/media.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/state/db.h"
#include "engine/media/state/refusal.h"
#include "engine/variables/base_string.h"
#include "engine/variables/types/check_boxes.h"
#include "engine/variables/types/select_product.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/file_system.h"

namespace {

using SetBy = ZORInsVariable::SetBy;
using ZORInsEnum::InstallMode;

struct Choice {
  std::vector<std::string> products;  // Those that this run is to install.
  bool more_available = false;
};

bool IsInstalledAlready(const ZORInsMedia& media, const ZORInsInstalledComponents& installed) {
  const auto of_type = installed.GetTable().find(media.GetType());
  if (of_type == installed.GetTable().end()) return false;
  for (const auto& [name, component] : of_type->second) {
    if (component.media == media.GetRootFeature() && component.level == media.GetLevel()) {
      return true;
    }
  }
  return false;
}

Choice ReadChoice(const ZORInsDB& state, const ZORInsVariableSelectProduct& selection) {
  const InstallMode mode = state.GetInstallMode();
  if (mode == InstallMode::Additional && selection.GetSetBy() == SetBy::kEngine &&
      IsInstalledAlready(*state.GetMedia(), state.GetInstalledComponents())) {
    return {};
  }
  Choice choice;
  for (const ZORInsItemSelectProduct& product : selection.GetItems()) {
    if (!product.selected) {
      choice.more_available |= product.IsModifiable();
    } else if (product.setBy != SetBy::kPreviousInstall || mode == InstallMode::Upgrade) {
      choice.products.push_back(product.name);
    }
  }
  return choice;
}

// An upgrade offers extra content only to an installation that was offered it before.
bool OffersExtraContent(const ZORInsDB& state, const ZORInsVariableCheckBoxes& extra) {
  return extra.GetSettings().size() > 1 &&
         (state.GetInstallMode() != InstallMode::Upgrade ||
          state.HasPreviousValue(kExtraContentVariable, kAllItem,
                                 state.GetMedia()->GetRootFeature()));
}

void CheckDiskSpace(const ZORInsDB& state, const std::vector<std::string>& products) {
  const ZORInsMedia& media = *state.GetMedia();
  const auto target = media.GetVariableAs<ZORInsVariableBaseString>(kTargetPathVariable);
  if (!target || !target->IsFixed()) return;
  // A relative target lies below the working folder, which is the first existing ancestor then.
  std::error_code unknown;
  const std::filesystem::path place = std::filesystem::absolute(target->GetValue(), unknown);
  const std::uint64_t available = ZORInsIO::GetFreeSpaceOnDisk(place.string());
  const std::uint64_t needed = state.GetRequiredSize(products, media);
  if (available >= needed) return;
  Refuse({.key = "SelectProduct.DiskSpace",
          .details = {"Available: " + std::to_string(available) + "B",
                      "Needed: " + std::to_string(needed) + "B"}});
}

// An upgrade from another level has nothing to choose only when its level selects none of the
// installed products.
[[noreturn]] void RefuseAsNothingIsLeft(const ZORInsMedia& media, bool upgrades_another_level) {
  if (upgrades_another_level) {
    Refuse({.key = "SelectProduct.NothingToUpgrade", .parameters = {media.GetLevelText()}});
  }
  switch (media.GetUniqueInstall()) {
    case ZORInsMedia::UniqueInstall::kOnePerVersion:
      Refuse({.key = "SelectProduct.NothingToSelectOnePerVersion",
              .parameters = {media.GetProductName()},
              .severity = Severity::kError});
    case ZORInsMedia::UniqueInstall::kOnePerMachine:
      Refuse({.key = "SelectProduct.NothingToSelectOnePerMachine", .severity = Severity::kError});
    default:
      Refuse({"SelectProduct.NothingToSelect"});
  }
}

// A run may go on without a product only to add the extra content that the administrator asked for.
void CheckChoiceOfNoProduct(const ZORInsMedia& media, const ZORInsVariableCheckBoxes* extra) {
  if (extra != nullptr && !extra->IsHidden()) {
    if (!extra->IsItemSelected(kAllItem)) Refuse({"SelectProduct.NothingSelectedBigContent"});
  } else if (media.GetTypeBits() == ZORInsMedia::TypeBits::kQrb) {
    Refuse({"SelectProduct.NothingToSelectQRB"});
  }
  if (extra == nullptr || extra->GetSetBy() != SetBy::kUser) {
    Refuse({"SelectProduct.NothingSelected"});
  }
}

}  // namespace

std::uint64_t ZORInsDB::GetRequiredSize(const std::vector<std::string>& products,
                                        const ZORInsMedia& media) const {
  const auto& installed = GetInstalledComponents().GetInstalledFiles();
  std::uint64_t size = 0;
  // The options of a later panel install what they include by default as often as not, and disk
  // space is better overstated than short.
  for (const ZORInsFeature* feature :
       media.CollectProductFeatures(products, ZORInsMedia::Includes::kPossible)) {
    if (!installed.contains(feature->GetName())) size += feature->GetActionsDiskSpace();
  }
  return size;
}

void ZORInsDB::CheckProductSelection() {
  using enum ZORInsEnum::InstallMode;
  if (!BitMask<InstallMode>{FirstInstall, Additional, Upgrade}.Has(install_mode_)) return;
  const auto selection = media_->GetVariableAs<ZORInsVariableSelectProduct>(kSelectProductVariable);
  if (!selection || !selection->IsFixed()) return;
  if (selection->GetItemCount() == 0) Refuse({"SelectProduct.NothingSelectable"});

  const auto extra = media_->GetVariableAs<ZORInsVariableCheckBoxes>(kExtraContentVariable);
  if (extra && !OffersExtraContent(*this, *extra)) {
    journal_->RecordHideVariable(*extra, /*hide=*/true);
  } else if (extra && !extra->IsFixed() && media_->GetTypeBits() == ZORInsMedia::TypeBits::kCode) {
    return;
  }
  journal_->RecordSelectionChecked();

  const Choice choice = ReadChoice(*this, *selection);
  if (!choice.products.empty()) return CheckDiskSpace(*this, choice.products);
  if (!choice.more_available) {
    RefuseAsNothingIsLeft(*media_, install_mode_ == Upgrade &&
                                       !IsInstalledAlready(*media_, GetInstalledComponents()));
  }
  CheckChoiceOfNoProduct(*media_, extra.get());
}
