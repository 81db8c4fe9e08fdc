#include "engine/variables/base_group.h"

#include <utility>

#include "engine/actions/journal/journal.h"
#include "engine/core/xml_access.h"
#include "engine/media/state/db.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/xml/element.h"

namespace {

constexpr ResultModule kVariables{9};

}  // namespace

ZORInsVariableBaseGroup::ZORInsVariableBaseGroup(const VariableDeclaration& declaration, Type type)
    : ZORInsVariable(declaration, type),
      can_subscribe_(GetFlagAttribute(declaration.element, "canSubscribe")) {}

bool ZORInsVariableBaseGroup::AddItem(const XML::Element& item, const std::string& msg_catalog) {
  if (!can_subscribe_) return false;
  const std::string name = item.GetAttributeValue("name");
  if (items_.Find(name)) return false;

  ZORInsJournal& journal = ZORInsDB::Require(kVariables, /*site=*/1).GetJournal();
  InsertItem(MakeItem(item, msg_catalog));
  journal.RecordAddInGroup(GetName(), GetFeature(), name);
  return true;
}

bool ZORInsVariableBaseGroup::AddItem(const std::string& name) {
  return AddItem(XML::Element{"Item", {{"name", name}}}, {});
}

void ZORInsVariableBaseGroup::RemoveItem(const std::string& name) {
  const auto* item = items_.Find(name);
  if (!item) return;
  OnItemRemoving(**item);
  items_.Erase(name);
}

// The finish step shows its own check boxes.
bool ZORInsVariableBaseGroup::CanDisplay() const {
  return GetItemCount() != 0 && GetName() != kFinishPanelVariable;
}

bool ZORInsVariableBaseGroup::InsertItem(std::unique_ptr<ZORInsItemBaseGroup> item) {
  const ZORInsItemBaseGroup& inserted = *item;
  if (!items_.Insert(inserted.name, std::move(item))) return false;
  OnItemInserted(inserted);
  return true;
}
