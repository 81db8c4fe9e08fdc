// The action that writes the family script. A ZtExecuteKts action after it runs the script.
#pragma once

#include "engine/actions/action.h"

class ZORInsKtsFamilies_ScriptGeneration;

//   <ZtGenerateScriptFromFamilies id="..." tclFilename="...">
//     <replace replaced="..." replacing="..."/> <ktssetenv key="..." value="..."/>
//   </ZtGenerateScriptFromFamilies>
class ZORInsActionZtGenerateScriptFromFamilies final : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

 private:
  using Generator = ZORInsKtsFamilies_ScriptGeneration;

  ResultCode DoExecute() override;

  ResultCode AddDeclarations(Generator& generator) const;
  ResultCode ReadKtsSetEnv(const XML::Element& element, Generator& generator) const;
};
