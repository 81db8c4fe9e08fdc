#include "engine/variables/types/select_product.h"

#include <unordered_set>

#include "engine/actions/journal/journal.h"
#include "engine/core/flag_text.h"
#include "engine/core/xml_access.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/group_items.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/xml/element.h"

namespace {

using Product = ZORInsItemSelectProduct;
using ZORInsEnum::PrereqType;

constexpr ResultModule kModule{257};

constexpr AttributeWord<PrereqType> kPrereqTypeWords[] = {
    {"base", PrereqType::kBase},
    {"option", PrereqType::kOption},
    {"additional_base", PrereqType::kAdditionalBase}};

PrereqType ParsePrereqType(const XML::Element& item) {
  return ReadWordAttribute(item, "prereqType", kPrereqTypeWords).value_or(PrereqType::kNone);
}

}  // namespace

ZORInsVariableSelectProduct::ZORInsVariableSelectProduct(const VariableDeclaration& declaration)
    : ZORInsVariableBaseGroup{declaration, Type::SelectProduct} {
  SetName(kSelectProductVariable);
  AllowSubscription();
  for (const auto& child : ItemElementsOf(declaration)) {
    InsertItem(std::make_unique<Product>(
        child->GetAttributeValue("name"), GetFlagAttribute(*child, "value"),
        GetFlagAttribute(*child, "newOnHF"), ParsePrereqType(*child)));
  }
}

std::vector<Product> ZORInsVariableSelectProduct::GetItems() const {
  return CopyItems<Product>(items());
}

std::vector<Product> ZORInsVariableSelectProduct::GetModifiableItems() const {
  std::vector<Product> products = GetItems();
  std::erase_if(products, [](const Product& product) { return !product.IsModifiable(); });
  return products;
}

std::vector<ZORInsVariableSetting> ZORInsVariableSelectProduct::GetItemStates() const {
  std::unordered_set<std::string> active;
  for (const ZORInsFeature* feature : GetMedia().GetActiveFeatureList()) {
    active.insert(feature->GetName());
  }
  std::vector<ZORInsVariableSetting> states = GetSettings();
  for (ZORInsVariableSetting& state : states) {
    if (IsItemSelected(state.GetItem()) || !active.contains(state.GetItem())) continue;
    state.ReplaceValue(FlagText(true));
    state.SetSetBy(SetBy::kEngine);
  }
  return states;
}

std::string ZORInsVariableSelectProduct::GetItemLabel(const std::string& name) const {
  const ZORInsFeature* feature = GetMedia().FindFeature(name);
  return feature && !feature->GetDescription().empty() ? feature->GetDescription() : name;
}

std::string ZORInsVariableSelectProduct::GetItemGroupName(const std::string& name) const {
  const ZORInsFeature* feature = GetMedia().FindFeature(name);
  if (feature == nullptr) return {};
  return feature->GetIndustry().empty() ? "Others" : feature->GetIndustry();
}

bool ZORInsVariableSelectProduct::IsItemSelected(const std::string& name) const {
  const Product* product = FindItem<Product>(items(), name);
  return product && product->selected;
}

void ZORInsVariableSelectProduct::SetItemSelected(const std::string& name, bool selected,
                                                  SetBy set_by) {
  if (Product* product = FindItem<Product>(items(), name)) {
    product->selected = selected;
    product->setBy = set_by;
  }
}

void ZORInsVariableSelectProduct::SetItemFixed(const std::string& name, bool fixed, SetBy set_by) {
  if (Product* product = FindItem<Product>(items(), name)) {
    fixed_products_ -= product->fixed;
    product->fixed = fixed;
    product->setBy = set_by;
    fixed_products_ += product->fixed;
  }
}

bool ZORInsVariableSelectProduct::IsFixed() const {
  return ZORInsVariable::IsFixed() || (!items().empty() && fixed_products_ == items().size());
}

std::vector<ZORInsVariableSetting> ZORInsVariableSelectProduct::GetSettings() const {
  if (items().empty()) return {MakeValuelessSetting()};
  std::vector<ZORInsVariableSetting> settings;
  for (const Product& product : GetItems()) {
    settings.push_back(
        MakeItemSetting(*this, product.name, product.selected, product.setBy, product.fixed));
  }
  return settings;
}

void ZORInsVariableSelectProduct::WriteXML(XML::Element& parent) const {
  for (const Product& product : GetItems()) {
    parent.AddChild(XML::Comment::Create(GetItemLabel(product.name)));
    WriteItemAnswer(AppendAnswer(parent), product.name, product.selected);
  }
}

void ZORInsVariableSelectProduct::WriteValueXML(XML::Element& element) const {
  if (items().empty()) return;
  for (const ZORInsVariableSetting& state : GetSettings()) AppendItemState(element, state);
}

bool ZORInsVariableSelectProduct::SetFromSetting(const ZORInsVariableSetting& setting,
                                                 bool allow_fix) {
  if (!setting.HasItem()) return FixIfAsked(setting, allow_fix);

  const Product* product = FindItem<Product>(items(), setting.GetItem());
  if (product == nullptr || product->fixed) return false;
  const SetBy former_set_by = product->setBy;
  if (setting.HasValue()) {
    SetItemSelected(product->name, IsTrueText(setting.GetValue()), setting.GetSetBy());
  }
  if (!allow_fix || !setting.IsFixed()) return false;
  SetItemFixed(product->name, true, setting.GetSetBy());
  ZORInsDB::Require(kModule, /*site=*/264)
      .GetJournal()
      .RecordFixGroupVariable(*this, product->name, former_set_by);
  return IsFixed();
}

// Only the declaration gives a product a role in the packaging.
std::unique_ptr<ZORInsItemBaseGroup> ZORInsVariableSelectProduct::MakeItem(
    const XML::Element& element, const std::string& /*msg_catalog*/) const {
  return std::make_unique<Product>(element.GetAttributeValue("name"),
                                   GetFlagAttribute(element, "value"), /*new_on_hot_fix=*/false,
                                   PrereqType::kNone);
}

void ZORInsVariableSelectProduct::OnItemRemoving(const ZORInsItemBaseGroup& item) {
  fixed_products_ -= static_cast<const Product&>(item).fixed;
}
