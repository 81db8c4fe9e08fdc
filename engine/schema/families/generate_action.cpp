#include "engine/schema/families/generate_action.h"

#include <cerrno>
#include <stdexcept>

#include "engine/actions/files/record_folders.h"
#include "engine/core/error_queue.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/schema/families/declarations.h"
#include "engine/schema/families/script_generation.h"
#include "engine/schema/query_tool/script_text.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/system_info.h"
#include "setupbase/xml/element.h"

using ZORInsIO::Path;

namespace {

ResultCode AddTo(ZORInsKtsFamilies_ScriptGeneration& generator,
                 const FamilyScriptDeclaration& declaration) {
  if (const auto* commands = dynamic_cast<const ZORInsActionZtDeclareCmds*>(&declaration)) {
    return generator.AddCmds(commands->GetWhere(), commands->GetRank(), commands->GetBlock());
  }
  return generator.AddFamily(declaration.GetName());
}

// Empty when the key can be used.
std::string FaultOfKey(const std::string& key, const std::string& id,
                       const ZORInsKtsFamilies_ScriptGeneration& generator) {
  if (key.empty()) return "an empty key.";
  if (key == generator.kVersionNameKey || key == generator.kDeltaListKey) {
    return "the " + key + " reserved key";
  }
  if (!generator.HasKtsSetEnv(key)) return {};
  return "the duplicated key " + key +
         " in ZtGenerateScriptFromFamilies, ZtDeclareFamily or ZtDeclareCmds (with id/targetId: " +
         id + ").";
}

}  // namespace

ResultCode ZORInsActionZtGenerateScriptFromFamilies::DoExecute() {
  const RecordFolders records{*this};
  const std::string script =
      records.InTarget(Path::CleanPath(ExpandAttribute("tclFilename").value));
  if (const auto refusal = records.RefuseChange(script, script)) return Fail(*refusal);
  // Should the administrator ignore a failure here, the next action must find nothing to run.
  if (!kts::RemoveScript(script)) {
    throw std::runtime_error{"ZORInsKtsFamilies_ScriptGeneration::InitTcl: Failed to open " +
                             script + " - " + ZORInsSys::GetErrnoMessage(errno)};
  }

  const Path families = Path{ExpandVariable(kTargetPathVariable).value} + GetMedia().GetOsds() +
                        "reffiles/KTSFamilies";
  ProgressAddInfo(GetMessage(".GenerateTcl", {script}));
  Generator generator{{.families_folder = families.GetPath(),
                       .script = script,
                       .scripts_folder = (families + "kts").GetPath(),
                       .tool_folder = kts::ToolFolderOf(*this),
                       .super_user = kts::SuperUser::Of(*this)}};

  for (const auto& child : GetElement().GetChildren()) {
    if (child->GetName() != "replace") continue;
    generator.AddReplace(child->GetAttributeValue("replaced"),
                         ExpandSensitive(child->GetAttributeValue("replacing")));
  }
  ResultCode result = ReadKtsSetEnv(GetElement(), generator);
  if (IsSuccess(result)) result = AddDeclarations(generator);
  if (!IsSuccess(result)) return result;

  result = generator.GenerateScriptFromFamilies();
  if (IsSuccess(result)) return Success();
  ZORInsErrorQueue::Push("GenerateScriptFromFamilies() failed", ZORInsErrorQueue::Tech);
  return result;
}

ResultCode ZORInsActionZtGenerateScriptFromFamilies::AddDeclarations(Generator& generator) const {
  const std::string id = ExpandAttribute("id").value;
  ZORInsDB& state = ZORInsDB::Require(GetModule(), /*site=*/1);
  for (const ActionType type : {ActionType::kZtDeclareFamily, ActionType::kZtDeclareCmds}) {
    for (const auto& action : state.GetActionsByType(type)) {
      const auto* declaration = dynamic_cast<const FamilyScriptDeclaration*>(action.get());
      if (declaration == nullptr || declaration->GetTargetId() != id) continue;
      ResultCode result = AddTo(generator, *declaration);
      if (IsSuccess(result)) result = ReadKtsSetEnv(declaration->GetElement(), generator);
      if (!IsSuccess(result)) return result;
    }
  }
  return Success();
}

ResultCode ZORInsActionZtGenerateScriptFromFamilies::ReadKtsSetEnv(const XML::Element& element,
                                                                   Generator& generator) const {
  const std::string id = element.GetAttributeValue("id");
  const std::string label =
      &element == &GetElement() ? id : id + " (" + element.GetAttributeValue("name") + ')';
  for (const auto& child : element.GetChildren()) {
    if (child->GetName() != "ktssetenv") continue;
    kts::EnvEntry entry = kts::EnvEntry::Read(*child, *this);
    if (const std::string fault = FaultOfKey(entry.key, id, generator); !fault.empty()) {
      return Fail("Bad " + element.GetName() + ' ' + label + " format: a ktssetenv contains " +
                  fault);
    }
    generator.AddKtsSetEnv(std::move(entry));
  }
  return Success();
}
