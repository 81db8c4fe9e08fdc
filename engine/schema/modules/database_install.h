// The action that installs or upgrades the database part of one application module.
#pragma once

#include "engine/actions/action.h"

namespace kts {
struct Module;
}
namespace ZtDBInstall {
struct Pass;
}

//   <ZtDBInstallAction moduleName="..." versionDir="..." modulesIni="..."
//                      executeScriptBoolVar="..."/>
//
// It goes by the status file that the module's compatibility check has left.
class ZORInsActionZtDBInstall final : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;

  bool IsToExecuteScripts() const;
  void TellOfNewerDatabase(const kts::Module& module);
  ResultCode Install(const kts::Module& module, bool execute);
  ResultCode GenerateAndExecute(const ZtDBInstall::Pass& pass);
  ResultCode Generate(const ZtDBInstall::Pass& pass, const std::string& path, SensitiveText& text);
  ResultCode ExecuteInstallScript(const kts::Module& module, const std::string& base,
                                  const std::string& script) const;

  std::size_t schema_count_ = 0;  // In the scripts of this execution so far.
};
