#include "engine/controllers/groups/select_product.h"

#include "engine/controllers/groups/item_order.h"
#include "engine/core/ui/display.h"
#include "engine/media/description/media.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/select_product.h"

namespace {

using Product = ZORInsItemSelectProduct;
using ZORInsEnum::PrereqType;

constexpr ResultModule kModule{61};

const ZORInsInstalledComponents::InstalledFeatures& InstalledFeatures() {
  return ZORInsDB::Require(kModule, /*site=*/1).GetInstalledComponents().GetInstalledFiles();
}

// The packaging rules of a media, held against one choice of products.
class Prerequisites {
 public:
  Prerequisites(const ZORInsVariableSelectProduct& variable, const std::vector<std::string>& chosen)
      : variable_{variable}, present_{chosen.begin(), chosen.end()} {
    for (const ZORInsFeature* feature :
         variable.GetMedia().CollectProductFeatures(chosen, ZORInsMedia::Includes::kCertain)) {
      present_.insert(feature->GetName());
    }
    for (const auto& [feature, level] : InstalledFeatures()) present_.insert(feature);
    for (const Product& product : variable.GetItems()) {
      if (product.prereqType == PrereqType::kBase ||
          product.prereqType == PrereqType::kAdditionalBase) {
        bases_[variable.GetItemGroupName(product.name)].push_back(product.name);
      }
    }
  }

  // The products of which `product` needs one and has none; empty when it lacks nothing.
  std::vector<std::string> UnmetBy(const Product& product) const {
    if (const ZORInsFeature* feature = variable_.GetMedia().FindFeature(product.name)) {
      for (const std::vector<std::string>& either : feature->GetPackagingRules()) {
        if (!either.empty() && !HasAnyOf(either)) return either;
      }
    }
    const auto bases = bases_.find(product.groupName);
    const bool needs_base = product.prereqType == PrereqType::kOption && bases != bases_.end();
    return needs_base && !HasAnyOf(bases->second) ? bases->second : std::vector<std::string>{};
  }

 private:
  bool HasAnyOf(const std::vector<std::string>& names) const {
    return std::ranges::any_of(names, [this](const auto& name) { return present_.contains(name); });
  }

  const ZORInsVariableSelectProduct& variable_;
  ZORInsMedia::NameSet present_;
  std::map<std::string, std::vector<std::string>> bases_;  // By group.
};

}  // namespace

ZORInsControllerSelectProduct::ZORInsControllerSelectProduct(
    std::shared_ptr<ZORInsVariableSelectProduct> variable)
    : ZORInsController{variable}, items_{variable->GetModifiableItems()} {
  for (Product& product : items_) {
    product.label = variable->GetItemLabel(product.name);
    product.groupName = variable->GetItemGroupName(product.name);
    product.selected = GetEnteredTick(product.name, product.selected);
  }
  std::ranges::stable_sort(items_, {}, &Product::groupName);
}

void ZORInsControllerSelectProduct::Select(int index, bool selected) {
  if (Product* product = ItemAt(items_, index)) product->selected = selected;
}

std::string ZORInsControllerSelectProduct::GetSizeLabel() const {
  const std::uint64_t size = ZORInsDB::Require(kModule, /*site=*/1)
                                 .GetRequiredSize(GetChosenProducts(), GetVariable()->GetMedia());
  return GetMessageOr(".Size", "", GetSizeParams(size));
}

ZORInsEnum::PanelAnswer ZORInsControllerSelectProduct::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerSelectProduct::Check() {
  const auto& variable = VariableAs<ZORInsVariableSelectProduct>();
  const Prerequisites prerequisites{variable, GetChosenProducts()};
  ResultCode result = kModule.Success();
  for (const Product& product : items_) {
    if (!product.selected) continue;
    std::string needed;
    for (const std::string& name : prerequisites.UnmetBy(product)) {
      needed += (needed.empty() ? "" : ", ") + variable.GetItemLabel(name);
    }
    if (needed.empty()) continue;
    QueueRefusal("SelectProduct", ".NeedsOneOf", {product.label, needed});
    result = kModule.Error();
  }
  return result;
}

void ZORInsControllerSelectProduct::Commit() {
  for (const Product& product : items_) {
    VariableAs<ZORInsVariableSelectProduct>().SetItemSelected(product.name, product.selected,
                                                              ZORInsVariable::SetBy::kUser);
  }
}

bool ZORInsControllerSelectProduct::SetDefaultValue_impl(bool silent) {
  std::string errors;
  bool preset = true;
  for (Product& product : items_) {
    preset &= TakeItemPreset(product.name, silent, product.selected, errors);
  }
  if (!errors.empty()) throw ZORInsError::Exception{errors, kModule.Error()};
  return preset;
}

std::string ZORInsControllerSelectProduct::GetResumeText_impl() const {
  std::string list;
  for (const Product& product : items_) {
    if (product.selected) list += "\n  " + product.label;
  }
  return list.empty() ? "" : GetMessageOr(".Resume", GetName() + ':' + list, {list});
}

// Those chosen on this panel, and those that the media or an earlier installation has settled.
std::vector<std::string> ZORInsControllerSelectProduct::GetChosenProducts() const {
  std::vector<std::string> names;
  for (const Product& product : VariableAs<ZORInsVariableSelectProduct>().GetItems()) {
    if (product.selected && !product.IsModifiable()) names.push_back(product.name);
  }
  for (const Product& product : items_) {
    if (product.selected) names.push_back(product.name);
  }
  return names;
}
