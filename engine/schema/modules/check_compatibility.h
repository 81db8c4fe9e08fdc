// The action that has the media's script compare the database with an application module.
#pragma once

#include "engine/actions/action.h"

namespace kts {
struct Module;
}

//   <ZtCheckCompatibilityAction moduleName="..." versionDir="..." modulesIni="..."
//                               updateSTAGINGVariable="..."/>
//
// The variable, if one is named, learns whether the module's database part has yet to be installed.
class ZORInsActionZtCheckCompatibility final : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;

  ResultCode RunScript(const kts::Module& module) const;
  ResultCode RecordWhetherToInstall(const kts::Module& module);
  std::string DescribeIncompatibility(const kts::Module& module) const;
  std::string ListOf(const std::string& heading_suffix, const std::string& names) const;
};
