#include "engine/controllers/groups/check_boxes.h"

#include "engine/controllers/groups/item_order.h"
#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/display.h"
#include "engine/variables/types/check_boxes.h"

namespace {

using Box = ZORInsItemCheckBoxes;
using SetBy = ZORInsVariable::SetBy;

constexpr ResultModule kModule{50};

void TickEntry(std::optional<Box>& entry, std::optional<Box>& other, bool checked) {
  if (!entry || entry->fixed) return;
  if (checked && other) other->checked = false;
  entry->checked = checked;
}

}  // namespace

ZORInsControllerCheckBoxes::ZORInsControllerCheckBoxes(
    std::shared_ptr<ZORInsVariableCheckBoxes> variable)
    : ZORInsController{variable}, items_{variable->GetItems()} {
  for (Box& box : items_) {
    box.label = GetItemLabel(box.name, box.msgCatalog);
    if (!box.fixed) box.checked = GetEnteredTick(box.name, box.checked);
  }
  if (variable->HasAllItem()) select_all_ = variable->GetAllItem();
  if (variable->HasNoneItem()) select_none_ = variable->GetNoneItem();
  for (std::optional<Box>* entry : {&select_all_, &select_none_}) {
    if (*entry) (*entry)->checked = GetEnteredTick((*entry)->name, (*entry)->checked);
  }
  SortItems(items_, variable->GetSort());
}

void ZORInsControllerCheckBoxes::Select(int index, bool checked) {
  Box* box = ItemAt(items_, index);
  if (box && !box->fixed && !IsAllTicked() && !IsNoneTicked()) box->checked = checked;
}

std::size_t ZORInsControllerCheckBoxes::CountSelectedItems() const {
  if (IsAllTicked()) return items_.size();
  return IsNoneTicked() ? 0 : std::ranges::count_if(items_, &Box::checked);
}

std::string ZORInsControllerCheckBoxes::GetSelectAllLabel() const {
  return GetMessageOr(".KeyAll", EngineMessage("ControlerCheck.KeyAll"));
}

std::string ZORInsControllerCheckBoxes::GetSelectNoneLabel() const {
  return GetMessageOr(".KeyNone", EngineMessage("ControlerCheck.KeyNone"));
}

void ZORInsControllerCheckBoxes::SelectAll(bool checked) {
  TickEntry(select_all_, select_none_, checked);
}

void ZORInsControllerCheckBoxes::SelectNone(bool checked) {
  TickEntry(select_none_, select_all_, checked);
}

ZORInsEnum::PanelAnswer ZORInsControllerCheckBoxes::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerCheckBoxes::Check() {
  if (!VariableAs<ZORInsVariableCheckBoxes>().IsAtLeastOne() || CountSelectedItems() != 0) {
    return kModule.Success();
  }
  ZORInsErrorQueue::Push(EngineMessage("ControlerCheck.AtLeastOne"), ZORInsErrorQueue::User);
  return kModule.Error();
}

void ZORInsControllerCheckBoxes::Commit() {
  auto& variable = VariableAs<ZORInsVariableCheckBoxes>();
  for (const Box& box : items_) {
    if (!box.fixed) variable.SetItemChecked(box.name, box.checked, SetBy::kUser);
  }
  for (const std::optional<Box>& entry : {select_all_, select_none_}) {
    if (entry) variable.SetItemChecked(entry->name, entry->checked, SetBy::kUser);
  }
}

bool ZORInsControllerCheckBoxes::SetDefaultValue_impl(bool silent) {
  std::string errors;
  bool preset = true;
  for (Box& box : items_) {
    if (!box.fixed) preset &= TakeItemPreset(box.name, silent, box.checked, errors);
  }
  preset = TakeEntryPreset(select_all_, select_none_, silent, errors).value_or(preset);
  preset = TakeEntryPreset(select_none_, select_all_, silent, errors).value_or(preset);
  if (!errors.empty()) throw ZORInsError::Exception{errors, kModule.Error()};
  return preset;
}

// An answer for an entry speaks for the whole group: answer files that give only "*" rely on that.
std::optional<bool> ZORInsControllerCheckBoxes::TakeEntryPreset(std::optional<Box>& entry,
                                                                std::optional<Box>& other,
                                                                bool silent, std::string& errors) {
  if (!entry || entry->fixed) return std::nullopt;
  bool checked = entry->checked;
  const bool fixed = TakeItemPreset(entry->name, silent, checked, errors);
  if (const std::optional<Preset> preset = FindPreset(entry->name); preset && preset->value) {
    errors.clear();
    TickEntry(entry, other, checked);
  }
  return fixed;
}

std::string ZORInsControllerCheckBoxes::GetResumeText_impl() const {
  const std::size_t count = CountSelectedItems();
  // A group without items is both: all of them and none.
  for (const auto& [applies, suffix] :
       {std::pair{count == items_.size(), ".Resume.All"}, std::pair{count == 0, ".Resume.None"}}) {
    if (!applies) continue;
    if (auto text = ZORInsMsgCatalog::FindMessage(GetMsgCatalog(), GetMsgKey() + suffix)) {
      return *text;
    }
  }
  std::string list;
  for (const Box& box : items_) {
    if (box.checked && box.setBy != SetBy::kPreviousInstall) list += "  " + box.label + '\n';
  }
  if (!list.empty()) list.insert(list.begin(), '\n');
  return GetMessageOr(".Resume", GetName() + ':' + list, {list});
}
