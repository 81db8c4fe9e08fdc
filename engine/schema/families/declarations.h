// The actions that only declare what a ZtGenerateScriptFromFamilies action puts into its script.
#pragma once

#include <string>

#include "engine/actions/action.h"
#include "engine/schema/families/script_blocks.h"

// No attribute is expanded. The generating action also reads the ktssetenv children.
class FamilyScriptDeclaration : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

  std::string GetName() const { return GetAttribute("name"); }
  // The id of the generating action.
  std::string GetTargetId() const;

 private:
  ResultCode DoExecute() final { return Success(); }
};

//   <ZtDeclareFamily name="..." targetId="..."/>
class ZORInsActionZtDeclareFamily final : public FamilyScriptDeclaration {
 public:
  explicit ZORInsActionZtDeclareFamily(ActionDeclaration declaration);
};

//   <ZtDeclareCmds name="..." targetId="..." where="prepend" rank="10" transaction="false"
//                  promoteUser="true"> <Cmd name="file.kts"/> </ZtDeclareCmds>
class ZORInsActionZtDeclareCmds final : public FamilyScriptDeclaration {
 public:
  // Throws std::invalid_argument or std::out_of_range, naming the value, when the rank is no
  // whole number.
  explicit ZORInsActionZtDeclareCmds(ActionDeclaration declaration);

  std::string GetWhere() const { return GetAttribute("where"); }
  int GetRank() const { return rank_; }
  ZORInsKtsCmdsBlock GetBlock() const;

 private:
  int rank_;
};
