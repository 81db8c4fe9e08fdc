#include "engine/schema/modules/check_compatibility.h"

#include "engine/core/flag_text.h"
#include "engine/schema/modules/module_files.h"
#include "engine/schema/query_tool/settings.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/text/strings.h"
#include "setupbase/xml/element.h"

ResultCode ZORInsActionZtCheckCompatibility::DoExecute() try {
  ProgressAddInfo(GetMessage(".CheckCompat", {GetAttribute("moduleName")}));
  const kts::Module module{*this};
  if (const ResultCode result = RunScript(module); !IsSuccess(result)) return result;
  // The media's scripts spell the key so.
  if (module.ReadStatus("COMPATIBILTIY_CHECK") == "FALSE") {
    return Fail(DescribeIncompatibility(module));
  }
  return RecordWhetherToInstall(module);
} catch (const kts::ModuleError& error) {
  return Fail(error.what());
}

ResultCode ZORInsActionZtCheckCompatibility::RunScript(const kts::Module& module) const {
  ZORInsKtsCommand command;
  command.SetExecutableDir(kts::ToolFolderOf(*this));
  const auto super_user = kts::SuperUser::Of(*this);
  command.SetContext(super_user.name, super_user.password);
  kts::EnvEntry::ForStatement("ZT_APPLICATION", module.name).ApplyTo(command);
  kts::EnvEntry::ForStatement("ZT_MODE", kts::BuildMode()).ApplyTo(command);
  kts::EnvEntry::ForStatement("ZT_APP_INFO_PATH", module.InfoFolder().GetPath()).ApplyTo(command);
  command.AddRun((module.version_folder + "Common/Install/CommonCompatibilityCheck.tcl").GetPath());

  // The verdict of an earlier run must not pass for this one's.
  ZORInsIO::Delete(module.StatusFile());
  return kts::RunUnderRules(command, *this);
}

ResultCode ZORInsActionZtCheckCompatibility::RecordWhetherToInstall(const kts::Module& module) {
  constexpr char kAttribute[] = "updateSTAGINGVariable";
  if (!GetElement().HasAttribute(kAttribute)) return Success();
  const std::string variable = GetAttribute(kAttribute);
  const bool to_install = module.ReadDatabaseLevel() == kts::Module::DatabaseLevel::kLower;
  if (ModifyVariable(variable, FlagText(to_install), /*fix=*/true)) return Success();
  return Fail("Unexpected error:\nVariable " + variable +
              " does not exist!\nPlease contact your administrator.");
}

std::string ZORInsActionZtCheckCompatibility::DescribeIncompatibility(
    const kts::Module& module) const {
  std::string text = GetMessage(".Failed", {module.name}) + '\n';
  text += ListOf(".MissingApp", module.ReadStatus("SUPPORTED_BASE_VERSIONS"));
  text += ListOf(".IncompatibleApp", module.ReadStatus("INCOMPATIBLE_APPLICATIONS"));
  return text;
}

std::string ZORInsActionZtCheckCompatibility::ListOf(const std::string& heading_suffix,
                                                     const std::string& names) const {
  const std::vector<std::string> list = ZORInsString::Split(names, '|', /*keep_empty=*/false);
  if (list.empty() || list.front() == "NONE") return {};
  std::string text = GetMessage(heading_suffix) + '\n';
  for (const std::string& name : list) text += "- " + name + '\n';
  return text;
}
