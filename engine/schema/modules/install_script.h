// The statements that install the database part of one application module.
#pragma once

#include <string>
#include <vector>

#include "engine/core/passwords.h"
#include "engine/core/result_code.h"
#include "engine/schema/modules/module_files.h"
#include "engine/schema/query_tool/script_text.h"
#include "engine/schema/query_tool/settings.h"

namespace ZtDBInstall {

enum class DBCommand {
  SetMode,
  SetNightly,
  SetTablespaces,
  RunBuild,
  InstallSchemas,
  SetSuperUserContext,
  CheckShowAccess,
  SetStatus,
  SetAdminEnv,
  SetTransaction,
  SetAppBuild,
  TraceInstall,
  SetRmiHome,
  SetStoreDir,
};

// The product's server installation, which holds the schema installer.
struct Server {
  // Throws kts::ModuleError.
  explicit Server(const ZORInsAction& action);

  ZORInsIO::Path SchemaInstaller() const { return business_process + "Modules/PELSchemaInstaller"; }
  ZORInsIO::Path Manifests() const { return SchemaInstaller() + "SchemaManifest"; }
  std::string MappingFile() const { return (Manifests() + "vrxSchemaMapping.ini").GetPath(); }

  std::string folder;
  std::string store;
  std::string marketing_version;
  ZORInsIO::Path business_process;
};

// One script: that of a module, or that of the schema which the module needs first.
struct Pass {
  const kts::Module& module;
  const Server& server;
  std::string application;
  std::string schema;  // Empty in the module's own pass.
  std::vector<DBCommand> commands;
  bool execute;  // False when the script is only written, to be run by hand.
};

// Builds the text in memory. The arguments must outlive it.
class InstallScript {
 public:
  InstallScript(const ZORInsAction& action, const Pass& pass);

  // Fails with the query tool's code when the mapping script does. Other failures throw
  // kts::ModuleError.
  ResultCode GenerateInstallScript();

  // The form for logs has the super-user's password masked.
  const SensitiveText& text() const { return text_; }
  std::size_t schema_count() const { return schema_count_; }

 private:
  void Write(DBCommand command);
  void WriteLine(const std::string& line);
  void WriteSetting(const std::string& name, const std::string& value);
  void WriteWithPassword(const std::string& start);
  void WriteNightly();
  void WriteTablespaces();
  void WriteRunBuild();
  void WriteManifests(const std::vector<std::string>& schemas);

  ResultCode InstallSchemas();
  ResultCode RunMappingScript() const;
  std::vector<std::string> ChosenSchemas() const;
  std::string CustomFolder(const char* name) const;
  std::string InfoFileOf(std::string manifest_name) const;

  const ZORInsAction& action_;
  const Pass& pass_;
  kts::SuperUser super_user_;
  SensitiveText text_;
  std::size_t schema_count_ = 0;
};

}  // namespace ZtDBInstall
