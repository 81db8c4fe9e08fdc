#include "engine/schema/families/declarations.h"

#include "engine/core/xml_access.h"
#include "setupbase/xml/element.h"

std::string FamilyScriptDeclaration::GetTargetId() const {
  const std::string id = GetAttribute("targetId");
  return id.empty() ? "genScript_noTargetId" : id;
}

// A script must know every family to order any of them, whatever the element says about phases.
ZORInsActionZtDeclareFamily::ZORInsActionZtDeclareFamily(ActionDeclaration declaration)
    : FamilyScriptDeclaration{std::move(declaration)} {
  SetWhenFirstInstall(Phase::kNormal);
  SetWhenAdditional(Phase::kNormal);
  SetWhenUpgrade(Phase::kNormal);
}

ZORInsActionZtDeclareCmds::ZORInsActionZtDeclareCmds(ActionDeclaration declaration)
    : FamilyScriptDeclaration{std::move(declaration)},
      rank_{ToStrictInt(GetElement(), "rank", GetAttribute("rank"))} {}

ZORInsKtsCmdsBlock ZORInsActionZtDeclareCmds::GetBlock() const {
  ZORInsKtsCmdsBlock block{.name = GetName(),
                           .transaction = GetAttribute("transaction") != "false",
                           .promoteUser = GetFlagAttribute(GetElement(), "promoteUser"),
                           .commands = {}};
  for (const auto& child : GetElement().GetChildren()) {
    if (child->GetName() == "Cmd") block.commands.push_back(child->GetAttributeValue("name"));
  }
  return block;
}
