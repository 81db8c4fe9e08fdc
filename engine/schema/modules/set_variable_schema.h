// The action that offers the schemas of a mapping file as the items of a group variable.
#pragma once

#include "engine/actions/action.h"

//   <ZtSetVariableSchemaAction variableName="..." file="..."/>
class ZORInsActionZtSetVariableSchema final : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;
};
