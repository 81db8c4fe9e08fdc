#include "engine/controllers/values/path.h"

#include <unistd.h>

#include "engine/actions/files/check_file.h"
#include "engine/core/ui/display.h"
#include "engine/variables/types/simple.h"
#include "setupbase/io/path.h"

namespace {

constexpr ResultModule kJava{54};
constexpr ResultModule kPath{57};

bool IsJdk(const ZORInsVariableJava& variable) {
  return variable.GetJavaType() == ZORInsVariableJava::JavaType::kJdk;
}

}  // namespace

ZORInsControllerPath::ZORInsControllerPath(std::shared_ptr<ZORInsVariablePath> variable)
    : ZORInsControllerBaseString{std::move(variable)} {}

bool ZORInsControllerPath::IsDirectory() const {
  return VariableAs<ZORInsVariablePath>().GetPathType() == ZORInsVariablePath::PathType::kDirectory;
}

std::string ZORInsControllerPath::GetExtensionsFilter() const {
  return VariableAs<ZORInsVariablePath>().GetExtensionsFilter();
}

std::string ZORInsControllerPath::GetInstallationTypeName() const {
  return VariableAs<ZORInsVariablePath>().GetInstallationTypeName();
}

std::string ZORInsControllerPath::GetInstallationTypeLevel() const {
  return VariableAs<ZORInsVariablePath>().GetInstallationTypeLevel();
}

ZORInsEnum::PanelAnswer ZORInsControllerPath::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

std::string ZORInsControllerPath::GetTextAsTaken() const {
  return VariableAs<ZORInsVariablePath>().InFolderOfRelativeValue(*GetPendingValue(),
                                                                  GetPendingValues());
}

ResultCode ZORInsControllerPath::Check() {
  const auto& variable = VariableAs<ZORInsVariablePath>();
  const std::optional<std::string> path = GetExpandedText();
  if (!path) return kPath.Error();
  if (path->empty() && variable.AcceptEmptyValue()) return kPath.Success();
  return Verdict(
      kPath, ZORInsActionCheckFile::CheckPath(ZORInsIO::Path::NormalizePathSeparator(*path),
                                              IsDirectory() ? "dir" : "file", variable.GetCheck(),
                                              variable.HasNoSpace()));
}

ZORInsControllerJava::ZORInsControllerJava(std::shared_ptr<ZORInsVariableJava> variable)
    : ZORInsControllerBaseString{std::move(variable)} {}

std::string ZORInsControllerJava::GetMsgKey() const {
  return IsJdk(VariableAs<ZORInsVariableJava>()) ? "JavaJDK" : "JavaJRE";
}

ZORInsEnum::PanelAnswer ZORInsControllerJava::Display(ZORInsDisplay& display) {
  return display.Display(*this);
}

ResultCode ZORInsControllerJava::Check() {
  const std::optional<std::string> home = GetExpandedText();
  const auto has = [&](const char* program) {
    if (!home->empty() && access((*home + '/' + program).c_str(), X_OK) == 0) return true;
    QueueRefusal("Java", ".NoProgram", {*home, program});
    return false;
  };
  return Verdict(kJava, home && has("bin/java") &&
                            (!IsJdk(VariableAs<ZORInsVariableJava>()) || has("bin/javac")));
}
