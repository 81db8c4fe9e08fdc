// Writes the Tcl script that brings the database's schema families up to the media's level.
//
// The script is the media's head file, which ends inside an open brace; the environment; a check
// that the database is still as it was when the script was planned; the "prepend" command blocks;
// the GA levels (in a first installation); the hot-fix levels (from an upgrade media); the "append"
// blocks; and the closing brace. An upgrade media also gets a list of its hot-fix files beside it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/passwords.h"
#include "engine/schema/families/catalogue.h"
#include "engine/schema/families/database_versions.h"

// Serves one generation. What it finds wrong itself, it returns as a failing code with the reason
// on the error queue; what the file layer, the family files and the database query find wrong
// reaches the caller as their exceptions.
class ZORInsKtsFamilies_ScriptGeneration {
 public:
  // The keys of the two environment entries that the generator adds itself.
  static constexpr char kVersionNameKey[] = "VERSION_NAME";
  static constexpr char kDeltaListKey[] = "UPGRADE_DELTA_INSTALL_TXT_FILE";

  struct Inputs {
    std::string families_folder;
    std::string script;
    std::string scripts_folder;
    std::string tool_folder;
    kts::SuperUser super_user;
  };

  // Needs the installation state.
  explicit ZORInsKtsFamilies_ScriptGeneration(Inputs inputs);

  // Is applied, in place, to every file that the script will run. A file that receives a
  // password is made readable by its owner only, before it does.
  void AddReplace(std::string replaced, SensitiveText replacing) {
    replacements_.push_back({std::move(replaced), std::move(replacing)});
  }
  bool HasKtsSetEnv(const std::string& key) const;
  void AddKtsSetEnv(kts::EnvEntry entry) { environment_.push_back(std::move(entry)); }
  ResultCode AddFamily(const std::string& name);
  // Any `where` but "prepend" appends.
  ResultCode AddCmds(const std::string& where, int rank, const ZORInsKtsCmdsBlock& block);

  // Writes the script whole or not at all.
  ResultCode GenerateScriptFromFamilies();

 private:
  using RankedBlocks = std::map<int, ZORInsKtsCmdsBlock>;

  struct Catalogue {
    ZORInsKtsFamily_Description_List files;
    ZORInsKtsFamilyVersion_FamilyNames_List levels;
  };

  ResultCode CheckAndLoadKtsFamilies();
  ResultCode Load(Catalogue& catalogue, kts::Release release) const;
  void AddOwnEnvironment();
  ResultCode InitTcl(std::string& text) const;
  void GenerateCmdsTcl(const RankedBlocks& blocks, const std::string& side);
  ResultCode GenerateFamiliesTcl(kts::Release release);
  void GenerateLevel(const ZORInsVersion& level, const std::vector<std::string>& families,
                     kts::Release release);
  void FillInAppHFKTSInfoTempFile(const ZORInsVersion& level,
                                  const std::vector<std::string>& files);
  void ReplaceInFiles(const std::vector<std::string>& files) const;
  static void ReplaceWithSecret(const std::string& file, const std::string& replaced,
                                const SensitiveText& replacing);
  ResultCode FinishTcl(const std::string& opening) const;
  std::string DeltaListPath() const;

  Inputs inputs_;
  ZORInsVersion root_level_;
  std::string version_short_name_;
  bool is_upgrade_media_;
  bool is_first_install_;

  std::vector<std::string> families_;
  struct Replacement {
    std::string replaced;
    SensitiveText replacing;
  };
  std::vector<Replacement> replacements_;
  std::vector<kts::EnvEntry> environment_;
  RankedBlocks prepend_blocks_;
  RankedBlocks append_blocks_;

  Catalogue ga_;
  Catalogue hot_fixes_;
  ZORInsKtsFamily_VersionInDB_List database_;

  std::string body_;
  std::size_t packet_count_ = 0;
  std::string delta_list_;
};
