#include "engine/schema/modules/install_script.h"

#include <algorithm>

#include "engine/actions/action.h"
#include "engine/media/description/media.h"
#include "engine/variables/types/check_boxes.h"
#include "setupbase/io/file_system.h"
#include "setupbase/text/streams.h"
#include "setupbase/text/strings.h"

namespace ZtDBInstall {
namespace {

using kts::ModuleError;
using kts::Quote;
using ZORInsIO::Path;

std::string Word(const std::string& value, Quote quote = Quote::kDouble) {
  if (auto word = kts::QuoteWord(value, quote)) return *word;
  // The value may be the password, so it is not told.
  throw ModuleError{
      "A value holds both kinds of quotes or a line break; kts cannot be given that."};
}

std::vector<std::string> SplitNames(const std::string& names) {
  return ZORInsString::Split(names, ',', /*keep_empty=*/false);
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::ranges::find(names, name) != names.end();
}

// The first of the paths that is a file; else the last, untested.
std::string FirstFileOf(std::initializer_list<Path> paths) {
  for (const Path& path : paths) {
    if (ZORInsIO::Exists(path.GetPath()) && ZORInsIO::IsFile(path.GetPath())) return path.GetPath();
  }
  return std::rbegin(paths)->GetPath();
}

// One step deep: the prerequisites of a prerequisite are not looked at.
void InsertPrerequisites(std::vector<std::string>& schemas, const std::string& mapping_file) {
  for (auto schema = schemas.begin(); schema != schemas.end(); ++schema) {
    const std::string names = kts::ReadSetting(mapping_file, *schema, "PreRequisiteSchema");
    for (const std::string& name : SplitNames(names)) {
      if (name != kts::kNone && !Contains(schemas, name)) schema = schemas.insert(schema, name) + 1;
    }
  }
}

std::string ServerFolderOf(const ZORInsAction& action) try {
  return action.ExpandVariable("PATH_PH_Server").value;
} catch (const std::exception& error) {
  throw ModuleError{error.what()};
}

}  // namespace

Server::Server(const ZORInsAction& action)
    : folder{ServerFolderOf(action)},
      store{Path::CleanPath(
          kts::ReadSetting(Path::CleanPath(folder + "/pellum.install"), "", "APP_INSTALL_PATH"))},
      marketing_version{action.GetMedia().GetProductInfo("marketingVersion")},
      business_process{store + "/BusinessProcessServices/" + marketing_version} {}

InstallScript::InstallScript(const ZORInsAction& action, const Pass& pass)
    : action_{action}, pass_{pass}, super_user_{kts::SuperUser::Of(action)} {}

ResultCode InstallScript::GenerateInstallScript() {
  ResultCode result = ZORInsKtsCommand::kModule.Success();
  for (const DBCommand command : pass_.commands) {
    if (command == DBCommand::InstallSchemas) {
      result = InstallSchemas();
      if (!IsSuccess(result)) break;
    } else {
      Write(command);
    }
  }
  return result;
}

void InstallScript::Write(DBCommand command) {
  switch (command) {
    case DBCommand::SetMode:
      return WriteLine(std::string{"set env ZTMODE "} + kts::BuildMode() + ';');
    case DBCommand::SetNightly:
      return WriteNightly();
    case DBCommand::SetTablespaces:
      return WriteTablespaces();
    case DBCommand::RunBuild:
      return WriteRunBuild();
    case DBCommand::SetSuperUserContext:
      return WriteWithPassword("set context user " + Word(super_user_.name) + " password ");
    case DBCommand::CheckShowAccess:
      return WriteLine("set checkshowaccess on ;");
    case DBCommand::SetStatus:
      return WriteSetting("ZTSTATUS", pass_.execute ? "TRUE" : "FALSE");
    case DBCommand::SetAdminEnv:
      WriteLine("set env global eTrambleAdmin " + Word(super_user_.name) + ';');
      return WriteWithPassword("set env global eTrambleAdminPwd ");
    case DBCommand::SetTransaction:
      return WriteSetting("ZTTRANSACTION", "TRUE");
    case DBCommand::SetAppBuild:
      return WriteSetting("ZTAPPBUILD", pass_.module.folder.GetPath());
    case DBCommand::TraceInstall:
      return WriteLine("trace type INSTALL on !full;");
    case DBCommand::SetRmiHome:
      return WriteSetting("RMIHOME", Path::Slashify(pass_.server.folder));
    case DBCommand::SetStoreDir:
      return WriteSetting("STORE_DIR", pass_.server.store);
    case DBCommand::InstallSchemas:
      return;  // The one command that can fail has a function of its own.
  }
}

void InstallScript::WriteLine(const std::string& line) {
  text_.value += line + '\n';
  text_.for_log += line + '\n';
}

void InstallScript::WriteSetting(const std::string& name, const std::string& value) {
  WriteLine("set env " + name + ' ' + Word(value, Quote::kSingle) + " ;");
}

void InstallScript::WriteWithPassword(const std::string& start) {
  text_.value += start + Word(super_user_.password) + ";\n";
  text_.for_log += start + Word(kts::kMaskedPassword) + ";\n";
}

void InstallScript::WriteNightly() {
  auto file = ZORInsIO::GetInputFileStream(pass_.module.version_folder +
                                           "Common/Install/NightlyString.txt");
  std::string nightly;
  if (!ZORInsIO::GetLine(file, nightly) || nightly.empty()) return;
  if (nightly == "@ZT_RELEASE_ID@") nightly = action_.GetMedia().GetProductInfo("pkgIdString");
  WriteLine("set env ZTNIGHTLY " + Word(nightly, Quote::kSingle) + ';');
}

void InstallScript::WriteTablespaces() {
  std::string data;
  std::string index;
  try {
    data = action_.ExpandVariable("Text_DataTBS").value;
    index = action_.ExpandVariable("Text_IndexTBS").value;
  } catch (const std::exception&) {
    return;  // A media need not ask for tablespaces.
  }
  if (data.empty() || index.empty()) return;
  WriteSetting("ZTPRODDATATABLE", data);
  WriteSetting("ZTPRODINDEXTABLE", index);
}

void InstallScript::WriteRunBuild() {
  const std::string build = (pass_.module.folder + "AppInstall/Programs/Build.tcl").GetPath();
  const bool is_plain = build.find_first_of(" \t\r\n;'\"") == std::string::npos;
  WriteLine("run " + (is_plain ? build : Word(build)) + ';');
}

ResultCode InstallScript::InstallSchemas() {
  if (pass_.schema.empty()) {
    WriteManifests(ChosenSchemas());
    return ZORInsKtsCommand::kModule.Success();
  }
  const ResultCode result = RunMappingScript();
  if (!IsSuccess(result)) return result;
  const std::string order = kts::ReadSchemaOrder(pass_.server.MappingFile());
  if (!Contains(SplitNames(order), pass_.schema)) {
    throw ModuleError{pass_.schema + ": schema not found in: " + order};
  }
  WriteManifests({pass_.schema});
  return result;
}

ResultCode InstallScript::RunMappingScript() const {
  const Server& server = pass_.server;
  const kts::EnvEntry settings[] = {
      kts::EnvEntry::ForStatement("ZT_INI_FILE", server.MappingFile()),
      kts::EnvEntry::ForStatement("ZT_SCHEMA_MAPPING",
                                  (server.Manifests() + "SchemaMapping.xml").GetPath()),
      kts::EnvEntry::ForStatement("ZT_PRG_PATH", (server.business_process + "PrgSrc").GetPath()),
      kts::EnvEntry::ForStatement("ZT_CUSTOM_DIR", CustomFolder("SchemaManifest"))};

  ZORInsKtsCommand command;
  command.SetExecutableDir(kts::ToolFolderOf(action_));
  command.SetContext(super_user_.name, super_user_.password);
  for (const kts::EnvEntry& setting : settings) setting.ApplyTo(command);
  command.AddScriptFile(
      (server.SchemaInstaller() + "InstallUtility/vrxSchemaMapping.tcl").GetPath());
  command.SetOutputBase((server.Manifests() + "vrxSchemaMapping").GetPath());
  return kts::RunUnderRules(command, action_);
}

std::vector<std::string> InstallScript::ChosenSchemas() const {
  const std::string mapping_file = pass_.server.MappingFile();
  std::vector<std::string> schemas = kts::ReadFlaggedSchemas(mapping_file, "ForceInstall");

  const auto choice = action_.GetMedia().GetVariableAs<ZORInsVariableCheckBoxes>(
      "Check_SchemaToInstall", action_.GetFeatureName());
  if (!choice) throw ModuleError{"Check_SchemaToInstall: variable not found!"};
  for (const ZORInsItemCheckBoxes& item : choice->GetItems()) {
    if (choice->IsItemSelected(item.name) && !Contains(schemas, item.name)) {
      schemas.push_back(item.name);
    }
  }
  InsertPrerequisites(schemas, mapping_file);
  return schemas;
}

void InstallScript::WriteManifests(const std::vector<std::string>& schemas) {
  const Server& server = pass_.server;
  const std::string custom_manifests = CustomFolder("SchemaManifest");
  const auto construct = [](const std::string& path) { return " -construct " + Word(path); };
  for (const std::string& schema : schemas) {
    const auto read = [&](const char* key) {
      return Path::CleanPath(kts::ReadSetting(server.MappingFile(), schema, key));
    };
    const std::string name = read("FileName");
    const std::string conversion = read("Conversions");

    std::string line = "exec program vrxSchemaManifest";
    line += construct(FirstFileOf({server.Manifests() + name, Path{custom_manifests} + name}));
    line += construct((server.SchemaInstaller() + "SchemaDefinition").GetPath());
    line += construct(InfoFileOf(name));
    if (conversion != kts::kNone) {
      line += construct((server.SchemaInstaller() + "Conversions" + conversion).GetPath());
    }
    WriteLine(line + " -method installSchema " + Word(custom_manifests) + ' ' +
              Word(CustomFolder("SchemaDefinition")) + ';');
  }
  schema_count_ += schemas.size();
}

std::string InstallScript::CustomFolder(const char* name) const {
  return (Path{action_.ExpandVariable("Path_CustomSchemaDir").value} + name).GetPath();
}

std::string InstallScript::InfoFileOf(std::string manifest_name) const {
  constexpr std::string_view kPrefix = "SchemaManifest_";
  constexpr std::string_view kEnding = ".xml";
  std::string suffix;
  if (manifest_name.starts_with(kPrefix) && manifest_name.ends_with(kEnding)) {
    manifest_name.resize(manifest_name.size() - kEnding.size());
    suffix = manifest_name.substr(kPrefix.size());
  }
  const Path installer_info = pass_.server.SchemaInstaller() + "AppInstall/AppInfo";
  return FirstFileOf({installer_info + ("AppInfo_" + suffix + ".rul"),
                      pass_.module.InfoFolder() + "AppInfo.rul", installer_info + "AppInfo.rul"});
}

}  // namespace ZtDBInstall
