#include "engine/schema/modules/database_install.h"

#include "engine/core/error_queue.h"
#include "engine/core/flag_text.h"
#include "engine/schema/modules/install_script.h"
#include "engine/schema/modules/status_monitor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/find_file.h"
#include "setupbase/xml/element.h"

using ZtDBInstall::DBCommand;
using ZtDBInstall::Pass;

namespace {

using enum DBCommand;

constexpr char kSchemaInstaller[] = "SchemaInstaller";

std::vector<DBCommand> SettingsThen(DBCommand last) {
  return {SetSuperUserContext, SetAdminEnv, SetAppBuild,    SetRmiHome, SetMode,
          SetStatus,           SetNightly,  SetTransaction, last};
}

std::vector<DBCommand> CommandsOfModule(const std::string& name) {
  std::vector<DBCommand> commands = SettingsThen(RunBuild);
  if (name == "Framework") commands.insert(commands.begin() + 1, CheckShowAccess);
  if (name == "ZADERORovad") commands.insert(commands.end() - 1, {SetStoreDir, SetTablespaces});
  if (name == kSchemaInstaller) commands.push_back(InstallSchemas);
  return commands;
}

void ReportFailedPass(const char* activity, const std::string& files, const Pass& pass) {
  ZORInsErrorQueue::Push(std::string{"Error while "} + activity +
                             " the database install script:\n  Generated tcl:   " + files +
                             "\n  Application:     " + pass.application + "\n  ModuleDirectory: " +
                             pass.module.directory + "\n  Schema:          " + pass.schema,
                         ZORInsErrorQueue::Tech);
}

void DeleteStatusFiles(const std::string& folder) {
  for (ZORInsIO::FindFile entry{folder, ZORInsIO::Type::File}; !entry.End(); entry.Next()) {
    if (entry.GetName().ends_with("=status")) ZORInsIO::Delete(entry.GetPath());
  }
}

std::string Describe(const std::vector<std::string>& issues) {
  std::string text =
      std::to_string(issues.size()) + (issues.size() == 1 ? " issue:\n" : " issues:\n");
  for (const std::string& issue : issues) text += issue + '\n';
  return text;
}

}  // namespace

ResultCode ZORInsActionZtDBInstall::DoExecute() try {
  const bool execute = IsToExecuteScripts();
  const kts::Module module{*this};
  switch (module.ReadDatabaseLevel()) {
    case kts::Module::DatabaseLevel::kLower:
      return Install(module, execute);
    case kts::Module::DatabaseLevel::kSame:
      ProgressAddInfo(GetMessage(".SameDBVersion", {module.name}));
      break;
    case kts::Module::DatabaseLevel::kLarger:
      TellOfNewerDatabase(module);
      break;
  }
  return Success();
} catch (const kts::ModuleError& error) {
  return Fail(error.what());
}

bool ZORInsActionZtDBInstall::IsToExecuteScripts() const try {
  const std::string variable = GetAttribute("executeScriptBoolVar");
  return variable.empty() || IsTrueText(GetVariableValue(variable));
} catch (const std::exception& error) {
  throw kts::ModuleError{error.what()};
}

void ZORInsActionZtDBInstall::TellOfNewerDatabase(const kts::Module& module) {
  const auto dialog = XML::Element::Create("ReturnCode");
  dialog->SetAttribute("msgKey", "ZtDBInstallAction.LargerDbVer");
  dialog->SetAttribute("type", "success");
  const auto add = [&dialog](const char* tag, const char* attribute, const std::string& value) {
    const auto child = XML::Element::Create(tag);
    child->SetAttribute(attribute, value);
    dialog->AddChild(child);
  };
  add("Param", "value", module.name);
  add("Param", "value", module.ReadStatus("DB_VERSION"));
  add("Button", "action", "ok");
  SetReturnCodeElement(dialog);
}

ResultCode ZORInsActionZtDBInstall::Install(const kts::Module& module, bool execute) {
  const ZtDBInstall::Server server{*this};
  const std::string schema = kts::ReadSetting(module.modules_file, module.name, "Schema");
  schema_count_ = 0;
  if (schema != kts::kNone) {
    const ResultCode result = GenerateAndExecute(
        {module, server, kSchemaInstaller, schema, SettingsThen(InstallSchemas), execute});
    if (!IsSuccess(result)) return result;
  }
  return GenerateAndExecute(
      {module, server, module.name, /*schema=*/"", CommandsOfModule(module.name), execute});
}

ResultCode ZORInsActionZtDBInstall::GenerateAndExecute(const Pass& pass) {
  const std::string base =
      (pass.module.folder + ("install" + pass.application + pass.server.marketing_version))
          .GetPath();
  // Despite its name it holds statements, not Tcl.
  const std::string path = base + ".tcl";

  SensitiveText script;
  if (const ResultCode result = Generate(pass, path, script); !IsSuccess(result)) {
    ReportFailedPass("generating", path, pass);
    return result;
  }
  if (!pass.execute) {
    AddDuration(GetDuration());
    return Success();
  }

  const ResultCode result = ExecuteInstallScript(pass.module, base, script.value);
  if (!IsSuccess(result)) {
    ReportFailedPass(
        "executing",
        path + "\n  .log file:       " + base + ".log\n  .err file:       " + base + ".err", pass);
  }
  return result;
}

ResultCode ZORInsActionZtDBInstall::Generate(const Pass& pass, const std::string& path,
                                             SensitiveText& text) try {
  ProgressAddInfo(GetMessage(".GenerateTcl", {path}));
  if (!kts::RemoveScript(path)) return Fail("Cannot open file " + path);
  ZtDBInstall::InstallScript script{*this, pass};
  if (const ResultCode result = script.GenerateInstallScript(); !IsSuccess(result)) return result;
  // The tool gets the script from memory. Only one that is left to be run by hand holds the
  // password on disk.
  const SensitiveText& written = script.text();
  if (!kts::WriteScript(path, pass.execute ? written.for_log : written.value,
                        kts::Readers::kOwner)) {
    return Fail("Cannot open file " + path);
  }
  schema_count_ += script.schema_count();
  text = written;
  return Success();
} catch (const kts::ModuleError& error) {
  return Fail(error.what());
}

ResultCode ZORInsActionZtDBInstall::ExecuteInstallScript(const kts::Module& module,
                                                         const std::string& base,
                                                         const std::string& script) const {
  ProgressAddInfo(GetMessage(".ExecuteTcl", {base + ".tcl"}));
  DeleteStatusFiles(module.folder.GetPath());
  ZORInsIO::Delete(base + ".log");
  ZORInsIO::Delete(base + ".err");

  ZORInsKtsCommand command;
  command.SetExecutableDir(kts::ToolFolderOf(*this));
  command.AddPrivateScript(script, base + ".tcl");
  command.SetOutputBase(base);
  auto owned_monitor = std::make_unique<ZORInsActionZtDBInstallEventHandler>(
      module.folder.GetPath(), schema_count_, GetDuration());
  auto& monitor = *owned_monitor;
  command.SetEventHandler(std::move(owned_monitor));
  if (const ResultCode result = kts::RunUnderRules(command, *this); !IsSuccess(result)) {
    return result;
  }

  monitor.OnTimer();  // For the status files that were written last.
  return monitor.GetIssues().empty() ? Success() : Fail(Describe(monitor.GetIssues()));
}
