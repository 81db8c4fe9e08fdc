#include "engine/schema/query_tool/settings.h"

#include "engine/actions/action.h"
#include "setupbase/io/path.h"
#include "setupbase/xml/element.h"

namespace kts {

using ZORInsIO::Path;

SuperUser SuperUser::Of(const ZORInsAction& action) {
  return {action.ExpandVariable("Text_SuperUserName").value,
          action.ExpandVariable("Text_SuperUserPwd").value};
}

std::string ToolFolderOf(const ZORInsAction& action) {
  return Path::CleanPath(action.ExpandVariable("PATH_PH_ServerKts").value);
}

EnvEntry EnvEntry::Read(const XML::Element& element, const ZORInsAction& action) {
  SensitiveText value = action.ExpandSensitive(element.GetAttributeValue("value"));
  // Values are mostly paths, but with its backslashes turned a password would be a wrong one.
  if (value.value == value.for_log) value.value = value.for_log = Path::Slashify(value.value);
  const std::string place = element.GetAttributeValue("typeEnv");
  return {element.GetAttributeValue("key"), std::move(value),
          place == "kts"   ? ZORInsKtsCommandEnv::Kts
          : place == "env" ? ZORInsKtsCommandEnv::Process
                           : ZORInsKtsCommandEnv::Both};
}

EnvEntry EnvEntry::ForStatement(std::string key, const std::string& value) {
  return {std::move(key), {value, value}, ZORInsKtsCommandEnv::Kts};
}

ResultCode RunUnderRules(ZORInsKtsCommand& command, const ZORInsAction& action) {
  return command.Run(&action.GetElement(), [&action](const std::string& text) {
    return action.ExpandExpression(text, Passwords::kHidden);
  });
}

}  // namespace kts
