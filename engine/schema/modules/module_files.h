// The ini files that describe the product's application modules and their schemas.
//
//   modules file   [<module>] ModuleDirectory, Schema
//   status file    [RESULT] the verdict of the compatibility script
//   mapping file   [SchemaNames] Order; [<schema>] Display, ForceInstall, PreRequisiteSchema,
//                  FileName, Conversions
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "setupbase/io/path.h"

class ZORInsAction;

namespace kts {

// Why a module's action cannot go on. The action queues the text and fails with its own code.
class ModuleError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// Stands for an absent schema, prerequisite or conversion.
inline constexpr char kNone[] = "None";

// Every function here throws ModuleError for a missing file, section or key.
std::string ReadSetting(const std::string& file, const std::string& section,
                        const std::string& key);
std::string ReadSchemaOrder(const std::string& mapping_file);
// The schemas whose `flag` is "Yes", in the file's order.
std::vector<std::string> ReadFlaggedSchemas(const std::string& mapping_file,
                                            const std::string& flag);

// The module that an action names with moduleName, versionDir and modulesIni.
struct Module {
  enum class DatabaseLevel { kLower, kSame, kLarger };

  explicit Module(const ZORInsAction& action);

  ZORInsIO::Path InfoFolder() const { return folder + "AppInstall/AppInfo"; }
  std::string StatusFile() const {
    return (InfoFolder() + "CommonCompatibilityCheck.status").GetPath();
  }
  std::string ReadStatus(const std::string& key) const {
    return ReadSetting(StatusFile(), "RESULT", key);
  }
  // How the database stands to the module, by the status file.
  DatabaseLevel ReadDatabaseLevel() const;

  std::string name;
  ZORInsIO::Path version_folder;
  std::string modules_file;
  std::string directory;  // The folder's name.
  ZORInsIO::Path folder;
};

// What the product's scripts call this kind of run.
const char* BuildMode();

}  // namespace kts
