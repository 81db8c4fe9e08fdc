#include "engine/schema/families/script_generation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "engine/core/error_queue.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/schema/families/ordering.h"
#include "engine/schema/query_tool/script_text.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/streams.h"
#include "setupbase/text/strings.h"

using kts::Release;
using ZORInsIO::Path;

namespace {

// Every failure that the generation finds itself ends here.
ResultCode Fail(std::string reason) {
  ZORInsErrorQueue::Push(std::move(reason), ZORInsErrorQueue::Tech);
  return kFamiliesModule.Error();
}

// The media's head of the script, with its line ends made plain.
ResultCode ReadHead(const std::string& path, std::string& head) {
  const char* call = "open";
  const auto lines = ZORInsIO::ReadLines(path, &call);
  if (!lines) {
    return Fail("Cannot read " + path + " (" + call + ": " + ZORInsSys::GetErrnoMessage(errno) +
                ")");
  }
  for (const std::string& line : *lines) head += line + '\n';
  return kFamiliesModule.Success();
}

// kts takes its values in single quotes, which leave no way to write both kinds of quote or a line
// break; the shell's copy is quoted for Tcl and may hold anything.
ResultCode AppendEnvironmentLines(const kts::EnvEntry& entry, std::string& lines) {
  const std::string key = kts::TclBare(entry.key);
  if (entry.type & ZORInsKtsCommandEnv::Kts) {
    const auto word = kts::QuoteWord(entry.value.value, kts::Quote::kSingle);
    if (!word) {
      return Fail("The value of " + entry.key +
                  " holds both kinds of quotes or a line break; kts cannot be given that.");
    }
    lines += "  kts set env " + key + "  " + kts::TclBare(*word) + '\n';
  }
  if (entry.type & ZORInsKtsCommandEnv::Process) {
    lines += "      set env(" + key + ") \"" + kts::TclQuoted(entry.value.value) + "\"\n";
  }
  return kFamiliesModule.Success();
}

}  // namespace

ZORInsKtsFamilies_ScriptGeneration::ZORInsKtsFamilies_ScriptGeneration(Inputs inputs)
    : inputs_{std::move(inputs)} {
  const ZORInsDB& state = ZORInsDB::Require(kFamiliesModule, /*site=*/1);
  const ZORInsMedia& media = *state.GetMedia();
  root_level_ = ZORInsVersion{media.GetProductInfo("rootLevel")};
  version_short_name_ = media.GetProductInfo("VersionShortName");
  is_upgrade_media_ = media.GetInstMode() != ZORInsMedia::InstMode::kStandalone;
  is_first_install_ = state.GetInstallMode() == ZORInsEnum::InstallMode::FirstInstall;
}

bool ZORInsKtsFamilies_ScriptGeneration::HasKtsSetEnv(const std::string& key) const {
  return std::ranges::find(environment_, key, &kts::EnvEntry::key) != environment_.end();
}

ResultCode ZORInsKtsFamilies_ScriptGeneration::AddFamily(const std::string& name) {
  if (std::ranges::find(families_, name) != families_.end()) {
    return Fail("Duplicate ZtDeclareFamily: " + name);
  }
  families_.push_back(name);
  return kFamiliesModule.Success();
}

ResultCode ZORInsKtsFamilies_ScriptGeneration::AddCmds(const std::string& where, int rank,
                                                       const ZORInsKtsCmdsBlock& block) {
  RankedBlocks& side = where == "prepend" ? prepend_blocks_ : append_blocks_;
  const auto [holder, added] = side.emplace(rank, block);
  if (added) return kFamiliesModule.Success();
  return Fail("ZtDeclareCmds: duplicate rank " + std::to_string(rank) + "\nfound in " + block.name +
              " and in " + holder->second.name + '.');
}

ResultCode ZORInsKtsFamilies_ScriptGeneration::GenerateScriptFromFamilies() {
  ResultCode result = CheckAndLoadKtsFamilies();
  if (!IsSuccess(result)) return result;
  AddOwnEnvironment();
  std::string opening;
  result = InitTcl(opening);
  if (!IsSuccess(result)) return result;

  GenerateCmdsTcl(prepend_blocks_, "prepend");
  if (is_first_install_) result = GenerateFamiliesTcl(Release::kGA);
  if (IsSuccess(result) && is_upgrade_media_) result = GenerateFamiliesTcl(Release::kHotFix);
  if (!IsSuccess(result)) return result;
  GenerateCmdsTcl(append_blocks_, "append");
  return FinishTcl(opening);
}

// A database that is ahead of the media is refused, except on a development machine.
ResultCode ZORInsKtsFamilies_ScriptGeneration::CheckAndLoadKtsFamilies() {
  if (families_.empty()) return kFamiliesModule.Success();

  const ZORInsVersion highest = ZORInsKtsFamily_VersionInDB_List::QueryHighestGAVersion(
      inputs_.tool_folder, inputs_.super_user);
  if (highest > root_level_) {
    const ResultCode refusal =
        Fail("KTS Families check error:\nThe highest GA version of the KTS Families in database (" +
             highest.GetText() + ")\nis greater than the GA version of the current media (" +
             root_level_.GetText() + ").");
    const bool in_development = !ZORInsEnv::GetEnv("QMB_QTX_IN").empty();
    if (!in_development) return refusal;
  }

  ResultCode result = Load(ga_, Release::kGA);
  if (IsSuccess(result) && is_upgrade_media_) result = Load(hot_fixes_, Release::kHotFix);
  if (IsSuccess(result)) database_.LoadFromDB(families_, inputs_.tool_folder, inputs_.super_user);
  return result;
}

ResultCode ZORInsKtsFamilies_ScriptGeneration::Load(Catalogue& catalogue, Release release) const {
  const ResultCode result =
      catalogue.files.LoadFamilyFiles(families_, inputs_.families_folder, release, root_level_);
  if (IsSuccess(result)) catalogue.levels.FillFromDescriptions(catalogue.files);
  return result;
}

// The release name, with the media's hot-fix suffix, and for an upgrade the list of its files.
void ZORInsKtsFamilies_ScriptGeneration::AddOwnEnvironment() {
  const auto add = [this](const char* key, const std::string& value) {
    AddKtsSetEnv({key, {value, value}, ZORInsKtsCommandEnv::Both});
  };
  const std::size_t hot_fix = version_short_name_.find(".HF");
  const bool names_hot_fix = is_upgrade_media_ && hot_fix != std::string::npos;
  add(kVersionNameKey,
      'R' + root_level_.GetText() + (names_hot_fix ? version_short_name_.substr(hot_fix) : ""));
  if (is_upgrade_media_) add(kDeltaListKey, Path::Slashify(DeltaListPath()));
}

// The head, the environment, and the check that each family is still at the version that the
// plan started from.
ResultCode ZORInsKtsFamilies_ScriptGeneration::InitTcl(std::string& text) const {
  ResultCode result =
      ReadHead(Path::CleanPath(inputs_.scripts_folder + "/CheckKTSFamilyVersion.tcl"), text);
  for (const kts::EnvEntry& entry : environment_) {
    if (IsSuccess(result)) result = AppendEnvironmentLines(entry, text);
  }
  if (!IsSuccess(result)) return result;
  text +=
      "\n"
      "  set ret [GetEnvVarValue SUPER_USER_NAME]\n"
      "  set ret [GetEnvVarValue SUPER_USER_PWD]\n"
      "\n";
  text += std::string{"  kts "} + kts::kSuperUserContext + "\n\n  set RC 0\n";
  for (const auto& [family, version] : database_.GetVersionMap()) {
    text += "  set RC [expr {$RC + [CheckKTSFamilyVersion " + kts::TclBare(family) + ' ' +
            kts::TclBare(version.GetText()) + "]}]\n";
  }
  text +=
      "\n  if {$RC != 0} then {return -code error \"Abort: DB install script not executed, due "
      "to $RC preliminary checks error(s).\"}\n\n";
  return kFamiliesModule.Success();
}

void ZORInsKtsFamilies_ScriptGeneration::GenerateCmdsTcl(const RankedBlocks& blocks,
                                                         const std::string& side) {
  const kts::Blocks written = kts::WriteCommandBlocks(blocks, side, inputs_.scripts_folder);
  for (const std::string& text : written.texts) body_ += text;
  packet_count_ += blocks.size();
  ReplaceInFiles(written.files);
}

// Level by level, the families that the database does not hold at that level yet, prerequisites
// first.
ResultCode ZORInsKtsFamilies_ScriptGeneration::GenerateFamiliesTcl(Release release) {
  const auto& levels = (release == Release::kGA ? ga_ : hot_fixes_).levels;
  for (const ZORInsVersion& level : levels.GetVersions()) {
    const auto is_at_level = [&](const std::string& family) {
      return database_.GetVersion(family) >= level;
    };
    const std::vector<std::string>& names = levels.GetFamilyNames(level);
    if (std::ranges::all_of(names, is_at_level)) continue;

    std::vector<std::string> ordered = OrderFamiliesByPrereqs(level, names, ga_.files, database_);
    if (release == Release::kGA) {
      const ResultCode result = ga_.files.CheckDuplicateItf(ordered);
      if (!IsSuccess(result)) return result;
    }
    std::erase_if(ordered, is_at_level);
    GenerateLevel(level, ordered, release);
  }
  return kFamiliesModule.Success();
}

void ZORInsKtsFamilies_ScriptGeneration::GenerateLevel(const ZORInsVersion& level,
                                                       const std::vector<std::string>& families,
                                                       Release release) {
  const std::string& folder = inputs_.scripts_folder;
  kts::Blocks blocks;
  for (const std::string& name : families) {
    const ZORInsKtsFamilyGA family = ga_.files.GetFamilyGA(name);
    blocks.Append(release == Release::kGA
                      ? family.GetInstallBlocks(level, database_.GetVersion(name), folder)
                      : hot_fixes_.files.GetFamilyHF(name).GetInstallBlocks(
                            level, family.GetSettings(folder)));
    database_.SetVersion(name, level);
  }
  for (const std::string& text : blocks.texts) body_ += text + '\n';
  packet_count_ += families.size();
  if (release == Release::kHotFix) FillInAppHFKTSInfoTempFile(level, blocks.files);
  ReplaceInFiles(blocks.files);
}

// One section for each hot-fix level, headed as "1.HF2" for level 1.2, listing the names of its
// files.
void ZORInsKtsFamilies_ScriptGeneration::FillInAppHFKTSInfoTempFile(
    const ZORInsVersion& level, const std::vector<std::string>& files) {
  std::string heading = level.GetText();
  if (const std::size_t dot = heading.find('.'); dot != std::string::npos) {
    heading.insert(dot + 1, "HF");
  }
  delta_list_ += '[' + heading + "]\n";
  for (const std::string& file : files) delta_list_ += Path{file}.GetFileName() + '\n';
}

void ZORInsKtsFamilies_ScriptGeneration::ReplaceInFiles(
    const std::vector<std::string>& files) const {
  for (const std::string& file : files) {
    for (const auto& [replaced, replacing] : replacements_) {
      if (replacing.value == replacing.for_log) {
        ZORInsIO::ReplaceInLines(file, replaced, replacing.value);
      } else {
        ReplaceWithSecret(file, replaced, replacing);
      }
    }
  }
}

// The file is private before the password reaches it, and goes back to its mode when nothing was
// replaced; a file that root may not change keeps its mode. What the file layer throws goes on,
// with the replacement masked in its text.
void ZORInsKtsFamilies_ScriptGeneration::ReplaceWithSecret(const std::string& file,
                                                           const std::string& replaced,
                                                           const SensitiveText& replacing) {
  const std::string path = Path::NormalizePathSeparator(file);
  struct stat former;
  const bool known = stat(path.c_str(), &former) == 0;
  try {
    if (known) ZORInsIO::SetPermissionBits(path, former.st_mode & ALLPERMS & ~(S_IRWXG | S_IRWXO));
    if (ZORInsIO::ReplaceInLines(path, replaced, replacing.value, /*new_text_is_secret=*/true) ==
            0 &&
        known) {
      ZORInsIO::SetPermissionBits(path, former.st_mode & ALLPERMS);
    }
  } catch (const ZORInsRefusal&) {
    throw;  // It names only the file.
  } catch (const std::runtime_error& error) {
    std::string message = error.what();
    ZORInsString::ReplaceAll(message, "\nReplacing: " + replacing.value,
                             "\nReplacing: " + replacing.for_log);
    throw std::runtime_error{message};
  }
}

ResultCode ZORInsKtsFamilies_ScriptGeneration::FinishTcl(const std::string& opening) const {
  const std::string folder = Path{inputs_.script}.GetParent().GetPath();
  if (!folder.empty()) ZORInsIO::CreateDir(folder);
  if (is_upgrade_media_ && !ZORInsIO::ReplaceFile(DeltaListPath(), delta_list_)) {
    return Fail("ZORInsKtsFamilies_ScriptGeneration::InitAppHFKTSInfoTempFile: Failed to create " +
                DeltaListPath());
  }

  const bool holds_password = std::ranges::any_of(environment_, [](const kts::EnvEntry& entry) {
    return entry.value.value != entry.value.for_log;
  });
  const std::string script =
      opening + kts::ProgressLine("Number of packets\t" + std::to_string(packet_count_)) + body_ +
      '}';
  if (kts::WriteScript(inputs_.script, script,
                       holds_password ? kts::Readers::kOwner : kts::Readers::kAll)) {
    return kFamiliesModule.Success();
  }
  const std::string reason = ZORInsSys::GetErrnoMessage(errno);
  return Fail("ZORInsKtsFamilies_ScriptGeneration::FinishTcl: Cannot write " + inputs_.script +
              " - " + reason);
}

// Beside the script, named as it is, with ".txt" for ".tcl".
std::string ZORInsKtsFamilies_ScriptGeneration::DeltaListPath() const {
  constexpr std::string_view kEnding = ".tcl";
  std::string_view base = inputs_.script;
  if (base.ends_with(kEnding)) base.remove_suffix(kEnding.size());
  return std::string{base} + ".txt";
}
