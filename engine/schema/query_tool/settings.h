// What the schema actions take from the installer's variables and from their elements to run the
// query tool.
#pragma once

#include <string>

#include "engine/schema/query_tool/command.h"

class ZORInsAction;

namespace kts {

// The getters of variables throw as ZORInsAction::GetVariableValue does.
struct SuperUser {
  static SuperUser Of(const ZORInsAction& action);

  std::string name;
  std::string password;
};

std::string ToolFolderOf(const ZORInsAction& action);

// A <ktssetenv key="..." value="..." typeEnv="kts|env"/> element.
struct EnvEntry {
  static EnvEntry Read(const XML::Element& element, const ZORInsAction& action);
  // Holds no password, and goes into a statement only.
  static EnvEntry ForStatement(std::string key, const std::string& value);

  void ApplyTo(ZORInsKtsCommand& command) const { command.SetEnv(key, value, type); }

  std::string key;
  SensitiveText value;
  ZORInsKtsCommandEnv::Type type;
};

// Runs the command under the ReturnCode rules of the action's element.
ResultCode RunUnderRules(ZORInsKtsCommand& command, const ZORInsAction& action);

}  // namespace kts
