// The action that runs the query tool once.
#pragma once

#include "engine/actions/action.h"

class ZORInsKtsCommand;

//   <ZtExecuteKts output="..." checkFile="..." options="...">
//     <context user="..." pwd="..." vault="..."/> <ktssetenv key="..." value="..."/>
//     <command cmd="..."/> <run file="..."/> <ReturnCode neq="0" type="error"/>
//   </ZtExecuteKts>
class ZORInsActionZtExecuteKts final : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;
  void Apply(const XML::Element& child, ZORInsKtsCommand& command) const;
};
