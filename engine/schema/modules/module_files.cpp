#include "engine/schema/modules/module_files.h"

#include "engine/actions/action.h"
#include "setupbase/text/ini_file.h"
#include "setupbase/text/strings.h"

namespace kts {

using ZORInsIO::Path;

std::string ReadSetting(const std::string& file, const std::string& section,
                        const std::string& key) {
  try {
    return ZORInsIniFile::ReadValueOfKey(file, section, key);
  } catch (const std::exception& error) {
    throw ModuleError{error.what()};
  }
}

std::string ReadSchemaOrder(const std::string& mapping_file) {
  return ReadSetting(mapping_file, "SchemaNames", "Order");
}

std::vector<std::string> ReadFlaggedSchemas(const std::string& mapping_file,
                                            const std::string& flag) {
  auto schemas = ZORInsString::Split(ReadSchemaOrder(mapping_file), ',', /*keep_empty=*/false);
  std::erase_if(schemas, [&](const std::string& schema) {
    return ReadSetting(mapping_file, schema, flag) != "Yes";
  });
  return schemas;
}

Module::Module(const ZORInsAction& action)
    : name{action.GetAttribute("moduleName")},
      version_folder{action.ExpandAttribute("versionDir").value},
      modules_file{(version_folder + action.ExpandAttribute("modulesIni").value).GetPath()},
      directory{Path::CleanPath(ReadSetting(modules_file, name, "ModuleDirectory"))},
      folder{version_folder + "Modules" + directory} {}

Module::DatabaseLevel Module::ReadDatabaseLevel() const {
  const std::string verdict = ReadStatus("VERSION_CHECK");
  if (verdict == "LARGER_DB_VERSION") return DatabaseLevel::kLarger;
  return verdict == "SAME_DB_VERSION" ? DatabaseLevel::kSame : DatabaseLevel::kLower;
}

const char* BuildMode() {
  const bool upgrade = ZORInsAction::GetInstallMode() == ZORInsEnum::InstallMode::Upgrade;
  return upgrade ? "SERVICE_PACK" : "FULL_BUILD";
}

}  // namespace kts
