#include "engine/variables/types/check_boxes.h"

#include "engine/actions/journal/journal.h"
#include "engine/core/flag_text.h"
#include "engine/core/xml_access.h"
#include "engine/media/state/db.h"
#include "engine/variables/types/group_items.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/xml/element.h"

namespace {

using Box = ZORInsItemCheckBoxes;

constexpr ResultModule kModule{256};

bool IsEntry(const std::string& name) { return name == kAllItem || name == kNoneItem; }

bool IsOpenBox(const ZORInsItemBaseGroup& item) {
  return !IsEntry(item.name) && !static_cast<const Box&>(item).fixed;
}

}  // namespace

ZORInsVariableCheckBoxes::ZORInsVariableCheckBoxes(const VariableDeclaration& declaration)
    : ZORInsVariableBaseGroup{declaration, Type::CheckBoxes},
      sort_{declaration.element.GetAttributeValue("sort")},
      at_least_one_{GetFlagAttribute(declaration.element, "atLeastOne")} {
  for (const auto& child : declaration.element.GetChildren()) {
    const std::string& tag = child->GetName();
    if (tag == "CheckBoxItem") {
      InsertItem(MakeItem(*child, /*msg_catalog=*/""));
    } else if (tag == "All" || tag == "None") {
      (tag == "All" ? has_all_ : has_none_) = true;
      InsertItem(std::make_unique<Box>(tag == "All" ? kAllItem : kNoneItem, /*catalog=*/"",
                                       GetFlagAttribute(*child, "checked"), /*is_fixed=*/false));
    }
  }
}

Box ZORInsVariableCheckBoxes::GetAllItem() const { return CopyOf(kAllItem); }

Box ZORInsVariableCheckBoxes::GetNoneItem() const { return CopyOf(kNoneItem); }

std::vector<Box> ZORInsVariableCheckBoxes::GetItems() const {
  std::vector<Box> boxes = CopyItems<Box>(items());
  std::erase_if(boxes, [](const Box& box) { return IsEntry(box.name); });
  return boxes;
}

std::size_t ZORInsVariableCheckBoxes::GetItemCount() const {
  return items().size() - has_all_ - has_none_;
}

bool ZORInsVariableCheckBoxes::IsItemSelected(const std::string& name) const {
  if (!IsEntry(name)) {
    if (has_all_ && GetAllItem().checked) return true;
    if (has_none_ && GetNoneItem().checked) return false;
  }
  return CopyOf(name).checked;
}

bool ZORInsVariableCheckBoxes::IsItemFixed(const std::string& name) const {
  return ZORInsVariable::IsFixed() || (!IsEntry(name) && HasFixedEntry()) || CopyOf(name).fixed;
}

void ZORInsVariableCheckBoxes::SetItemChecked(const std::string& name, bool checked, SetBy set_by) {
  if (Box* box = FindItem<Box>(items(), name)) {
    box->checked = checked;
    box->setBy = set_by;
  }
}

void ZORInsVariableCheckBoxes::SetItemFixed(const std::string& name, bool fixed, SetBy set_by) {
  if (Box* box = FindItem<Box>(items(), name)) {
    open_boxes_ -= IsOpenBox(*box);
    box->fixed = fixed;
    box->setBy = set_by;
    open_boxes_ += IsOpenBox(*box);
  }
}

bool ZORInsVariableCheckBoxes::IsFixed() const {
  return ZORInsVariable::IsFixed() || HasFixedEntry() || (GetItemCount() != 0 && open_boxes_ == 0);
}

std::vector<ZORInsVariableSetting> ZORInsVariableCheckBoxes::GetSettings() const {
  if (items().empty()) return {MakeValuelessSetting()};
  std::vector<ZORInsVariableSetting> settings;
  for (const Box& box : CopyItems<Box>(items())) {
    settings.push_back(MakeItemSetting(*this, box.name, box.checked, box.setBy, box.fixed));
  }
  return settings;
}

void ZORInsVariableCheckBoxes::WriteXML(XML::Element& parent) const {
  if (items().empty()) AppendAnswer(parent);
  for (const Box& box : CopyItems<Box>(items())) {
    WriteItemAnswer(AppendAnswer(parent), box.name, box.checked);
  }
}

void ZORInsVariableCheckBoxes::WriteValueXML(XML::Element& element) const {
  if (items().empty()) return;
  for (const ZORInsVariableSetting& state : GetSettings()) AppendItemState(element, state);
}

// Fixing a box is journaled here, so the caller hears only of the whole group being fixed.
bool ZORInsVariableCheckBoxes::SetFromSetting(const ZORInsVariableSetting& setting,
                                              bool allow_fix) {
  if (!setting.HasItem()) return !items().empty() && FixIfAsked(setting, allow_fix);

  const Box* box = FindItem<Box>(items(), setting.GetItem());
  if (box == nullptr || box->fixed) return false;
  const SetBy former_set_by = box->setBy;
  if (setting.HasValue()) {
    SetItemChecked(box->name, IsTrueText(setting.GetValue()), setting.GetSetBy());
  }
  if (allow_fix && setting.IsFixed()) {
    SetItemFixed(box->name, true, setting.GetSetBy());
    ZORInsDB::Require(kModule, /*site=*/304)
        .GetJournal()
        .RecordFixGroupVariable(*this, box->name, former_set_by);
  }
  return false;
}

std::unique_ptr<ZORInsItemBaseGroup> ZORInsVariableCheckBoxes::MakeItem(
    const XML::Element& element, const std::string& msg_catalog) const {
  return std::make_unique<Box>(element.GetAttributeValue("name"), msg_catalog,
                               GetFlagAttribute(element, "value"),
                               GetFlagAttribute(element, "fixed"));
}

void ZORInsVariableCheckBoxes::OnItemInserted(const ZORInsItemBaseGroup& item) {
  open_boxes_ += IsOpenBox(item);
}

void ZORInsVariableCheckBoxes::OnItemRemoving(const ZORInsItemBaseGroup& item) {
  open_boxes_ -= IsOpenBox(item);
}

Box ZORInsVariableCheckBoxes::CopyOf(const std::string& name) const {
  const Box* box = FindItem<Box>(items(), name);
  return box ? *box : Box{"", "", /*is_checked=*/false, /*is_fixed=*/false};
}

bool ZORInsVariableCheckBoxes::HasFixedEntry() const {
  return (has_all_ && GetAllItem().fixed) || (has_none_ && GetNoneItem().fixed);
}
