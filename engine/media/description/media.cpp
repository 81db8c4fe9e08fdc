// What media.xml says, and the walk through its steps.

#include "engine/media/description/media.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/core/flag_text.h"
#include "engine/core/xml_access.h"
#include "engine/media/description/xml_root.h"
#include "engine/media/layout.h"
#include "engine/variables/expressions/expander.h"
#include "engine/variables/variable.h"
#include "engine/vocabulary/feature_name.h"
#include "engine/vocabulary/file_mode.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/xml/element.h"

namespace {

// Every row of the file list, for CheckFileList. A row without a target is one of TARGET_PATH; one
// whose target TargetDir does not list has none.
constexpr char kFileRows[] =
    "SELECT dest, size, time, mode, ifnull(TargetDir.variable, 'TARGET_PATH'), featureid,"
    " hash IS NULL, Files.targetid IS NOT NULL AND TargetDir.targetid IS NULL, Files.targetid"
    " FROM Files LEFT JOIN TargetDir ON Files.targetid = TargetDir.targetid";
enum FileRowColumn {
  kDest,
  kSize,
  kTime,
  kMode,
  kTarget,
  kFeature,
  kWithoutHash,
  kUnknownTarget,
  kTargetId
};
constexpr std::pair<FileRowColumn, const char*> kNumberColumns[] = {
    {kSize, "size"}, {kTime, "time"}, {kMode, "mode"}};

// A name of a file below its folder, one way only: components parted by single separators, none of
// them empty, "." or "..".
// One pass over the characters: this is asked of every row of a long list.
bool IsCleanRelative(std::string_view dest) {
  std::size_t start = 0;
  for (std::size_t end = 0; end <= dest.size(); ++end) {
    if (end < dest.size() && dest[end] != '/' && dest[end] != '\\') continue;
    const std::string_view component = dest.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

// Whether a row could break a rule of CheckFileList, so that a long list costs little: a name that
// is no text, is not clean, holds a NUL byte or the name of one of the installer's own folders,
// numbers that are missing or no integers, a size below 0, modes that are none or give the owner no
// read, and a row without a hash or with a target that the list does not have.
// Asking this of each row here costs a third of what asking the database for the suspect rows does,
// and each column is asked once: every question takes the database's lock.
bool IsSuspect(const ZORInsSQLiteStatement& row, std::string_view dest) {
  if (!row.IsText(kDest) || row.GetInt(kWithoutHash) != 0 || row.GetInt(kUnknownTarget) != 0) {
    return true;
  }
  if (!IsCleanRelative(dest) || dest.find('\0') != std::string_view::npos ||
      std::ranges::any_of(kRecordFolders, [&](const char* folder) {
        return dest.find(folder) != std::string_view::npos;
      })) {
    return true;
  }
  for (const auto& [column, name] : kNumberColumns) {
    if (!row.IsInteger(column)) return true;
  }
  const std::int64_t mode = row.GetInt64(kMode);
  if (row.GetInt64(kSize) < 0 || !ZORInsIO::IsMode(mode)) return true;
  const unsigned bits = ZORInsIO::ToPermissionBits(static_cast<int>(mode));
  return (bits & S_IRUSR) == 0 || UnsafeModeReason(bits) != nullptr;
}

// The name of a row's file as a message shows it, a NUL byte included.
std::string ShownDest(std::string dest) {
  for (std::size_t nul = dest.find('\0'); nul != std::string::npos; nul = dest.find('\0', nul)) {
    dest.replace(nul, 1, "\\0");
  }
  return "\"" + dest + "\"";
}

constexpr AttributeWord<ZORInsMedia::InstMode> kInstModes[] = {
    {"standalone", ZORInsMedia::InstMode::kStandalone},
    {"upgrade", ZORInsMedia::InstMode::kUpgrade},
    {"standalone_upgrade", ZORInsMedia::InstMode::kStandaloneUpgrade}};

constexpr AttributeWord<ZORInsMedia::TypeBits> kTypes[] = {
    {"CODE", ZORInsMedia::TypeBits::kCode},
    {"DOC", ZORInsMedia::TypeBits::kDoc},
    {"QRB", ZORInsMedia::TypeBits::kQrb},
    {"AM", ZORInsMedia::TypeBits::kAddOn},
    {"CNT", ZORInsMedia::TypeBits::kContent}};

constexpr AttributeWord<ZORInsMedia::UniqueInstall> kUniqueInstalls[] = {
    {"onePerVersion", ZORInsMedia::UniqueInstall::kOnePerVersion},
    {"onePerMachine", ZORInsMedia::UniqueInstall::kOnePerMachine}};

// What the run reads of InstallationType, each where it needs it.
constexpr std::string_view kInstallationTypeAttributes[] = {
    "id",          "name",           "policy", "uniqueInstall", "reinstall", "removeUselessFiles",
    "useSplitHFs", "requiredBitMode"};

constexpr AttributeWord<bool> kReinstallWords[] = {{"continue", true}, {"restart", false}};

// Each is a whole number of 0 or more. One that only begins with a number is read as that number,
// since installed media keep such descriptions, and the check of a media's source names it.
void RequireIntAttribute(const XML::Element& element, const std::string& name) {
  if (!element.HasAttribute(name)) throw std::runtime_error{"Missing attribute " + name};
  const std::string text = element.GetAttributeValue(name);
  // Without a number, the result follows the fallback.
  if (GetIntAttribute(element, name, 0) != GetIntAttribute(element, name, 1)) {
    throw std::runtime_error{"The attribute " + name + " of Media is no whole number: \"" + text +
                             "\""};
  }
  try {
    if (ToStrictInt(element, name, text) >= 0) return;
  } catch (const std::logic_error&) {
  }
  element.MarkUnknownValue(name);
}

// These three become names of files and folders in the installation.
bool StaysInsideInstallData(const ZORInsMedia& media) {
  const std::string& root = media.GetRootFeature();
  return (media.GetLevelText() + media.GetType()).find_first_of("/\\") == std::string::npos &&
         (root.empty() || JoinInside(ZORInsIO::Path{kInstallDataFolder}, root));
}

}  // namespace

ZORInsMedia::ZORInsMedia() = default;
ZORInsMedia::~ZORInsMedia() = default;

void ZORInsMedia::LoadMediaXML(const std::string& path) {
  ReadMediaRoot(*ZORInsReadXMLRoot(path), path);
}

void ZORInsMedia::LoadMediaXML(std::istream& stream, const std::string& name) {
  ReadMediaRoot(*ZORInsReadXMLRoot(stream, name), name);
}

void ZORInsMedia::ReadMediaRoot(const XML::Element& root, const std::string& name) {
  if (root.GetName() != "Media") {
    throw ZORInsError::Exception{"Incorrect media.xml root element: " + root.GetName(),
                                 kModule.Fatal()};
  }
  name_ = root.GetAttributeValue("name");
  root_feature_ = root.GetAttributeValue("rootFeature");
  display_resume_ = GetFlagAttribute(root, "displayResume");
  // Shown unless it is "false"; the flag's reader marks a word that is neither.
  display_finish_ = GetFlagAttribute(root, "displayFinish") ||
                    root.GetAttributeValue("displayFinish") != FlagText(false);
  local_os_file_tree_ = GetFlagAttribute(root, "localOSFileTree");
  progress_bar_shown_ = !GetFlagAttribute(root, "hideProgressBar");
  for (const char* required : {"maxInstPathLen", "maxPathLength", "volumes"}) {
    RequireIntAttribute(root, required);
  }
  max_inst_path_len_ = std::max(GetIntAttribute(root, "maxInstPathLen", 0), 0);
  // An unknown word leaves the default.
  const auto inst_mode = ReadWordAttribute(root, "instMode", kInstModes);
  inst_mode_known_ = inst_mode.has_value();
  inst_mode_ = inst_mode.value_or(inst_mode_);
  type_text_ = root.GetAttributeValue("type");
  type_bits_ = ReadWordAttribute(root, "type", kTypes).value_or(type_bits_);

  for (const auto& child : root.GetChildren()) {
    if (child->GetName() == "InstallationType") {
      installation_type_ = child;
      // These are read when the run needs them, and any other by ^it(NAME) in an expansion,
      // which a media's check looks for itself.
      for (const std::string_view attribute : kInstallationTypeAttributes) {
        child->GetAttributeValue(attribute);
      }
      for (const auto& except : child->GetChildren()) {
        if (except->GetName() == "Except") except->GetAttributeValue("id");
      }
      // Flags, whose reader marks a word that is neither "true" nor "false".
      for (const char* flag : {"removeUselessFiles", "useSplitHFs"}) GetFlagAttribute(*child, flag);
      unique_install_ =
          ReadWordAttribute(*child, "uniqueInstall", kUniqueInstalls).value_or(unique_install_);
      // Any other word starts an interrupted installation again, as "restart" does.
      ReadWordAttribute(*child, "reinstall", kReinstallWords);
    } else if (child->GetName() == "ProductInfos") {
      child->MarkRead();  // Every attribute is one of the product's facts.
      product_infos_.insert(child->attributes().begin(), child->attributes().end());
      // One that is no number is refused with the level 0, once the description is read.
      level_ = ZORInsVersion::Parse(GetProductInfo("spLevel")).value_or(ZORInsVersion{});
    } else if (child->GetName() == "Steps") {
      ReadSteps(*child);
    }
  }
  if (!StaysInsideInstallData(*this)) {
    ZORInsErrorQueue::Push("The root feature, the level or the type is not usable as a file name.",
                           ZORInsErrorQueue::Tech);
    throw ZORInsError::Exception{"Cannot parse: " + name, kModule.Error()};
  }
}

std::string ZORInsMedia::GetProductName() const {
  const std::string name = GetProductInfo("versionLongName");
  return name.empty() ? root_feature_ : name;
}

void ZORInsMedia::ReadSteps(const XML::Element& steps) {
  for (const auto& step : steps.GetChildren()) {
    if (step->GetName() == "Any") {
      step->MarkRead();
      steps_.emplace_back();
    } else {
      steps_.push_back(ZORInsFeatureNamePrefix(root_feature_) + step->GetTextTrim());
      step_names_.insert(steps_.back());
    }
  }
}

bool ZORInsMedia::SetMediaDB(const std::string& path) {
  if (!ZORInsIO::Exists(path)) {
    throw ZORInsError::Exception{"No media.db found here: " + path, kModule.Fatal()};
  }
  database_path_ = path;
  return database_.Open(path);
}

void ZORInsMedia::CheckFileList() const {
  const auto refuse = [&](const std::string& reason) {
    throw ZORInsError::Exception{"The file list " + database_path_ + " cannot be used: " + reason,
                                 kModule.Error()};
  };
  const auto unreadable = [&](const std::string& reason) {
    refuse("Failed to prepare SQLite statement: " + reason);
  };
  ZORInsSQLiteStatement rows;
  // By target variable and clean path; the nesting check takes them once every row passed.
  std::deque<std::string> keys;
  std::unordered_set<std::string_view> files;  // Views into `keys`, which only grows.
  if (!rows.Prepare(kFileRows, database_)) {
    unreadable(database_.GetErrorMessage());
  }
  for (;;) {
    bool read = false;
    try {
      read = rows.Step();
    } catch (const std::runtime_error& error) {
      unreadable(error.what());
    }
    if (!read) return CheckFileNesting(keys, files);
    const std::string dest = rows.GetText(kDest);
    // One file, one record: a second row would install over the first and fail every check. Rows
    // that are not clean are refused below.
    std::string& key = keys.emplace_back(rows.GetText(kTarget));
    key.reserve(key.size() + 1 + dest.size());
    key += '\0';
    std::ranges::replace_copy(dest, std::back_inserter(key), ZORInsIO::Path::AltSepC,
                              ZORInsIO::Path::SepC);
    if (!files.insert(key).second && IsCleanRelative(dest)) {
      refuse("it lists " + ShownDest(dest) + " of " + rows.GetText(kTarget) + " twice (featureid " +
             rows.GetText(kFeature) + ")");
    }
    if (!IsSuspect(rows, dest)) continue;
    const std::string row = ShownDest(dest) + " (featureid " + rows.GetText(kFeature) + ")";
    if (dest.find('\0') != std::string::npos) refuse("the dest " + row + " holds a NUL byte");
    if (!ZORInsIO::StaysInside(dest)) refuse("Access denied: \"" + dest + "\" leaves its folder");
    if (rows.GetText(kTarget) == kTargetPathVariable &&
        IsInRecordFolder(ZORInsIO::Path::CleanPath(dest))) {
      refuse("Access denied: \"" + dest + "\" lies in the installer's own folder");
    }
    // Any other spelling would be a second name of one file, or of a folder.
    if (!IsCleanRelative(dest)) {
      refuse("the dest " + row +
             " is not a plain relative path: a part of it is empty, \".\" or \"..\"");
    }
    if (rows.GetInt(kUnknownTarget) != 0) {
      refuse(row + " has the targetid " + rows.GetText(kTargetId) + ", which TargetDir lacks");
    }
    if (rows.GetInt(kWithoutHash) != 0) refuse("\"" + dest + "\" has no hash");
    for (const auto& [column, name] : kNumberColumns) {
      if (rows.IsNull(column)) refuse("\"" + dest + "\" has no " + name);
      if (!rows.IsWholeNumber(column))
        refuse(std::string{"the "} + name + " of \"" + dest + "\" is no number");
    }
    if (rows.GetInt64(kSize) < 0) refuse("the size of \"" + dest + "\" is below 0");
    if (!ZORInsIO::IsMode(rows.GetInt64(kMode))) {
      refuse("the mode " + rows.GetText(kMode) + " of \"" + dest + "\" is no file mode");
    }
    const unsigned bits = ZORInsIO::ToPermissionBits(static_cast<int>(rows.GetInt64(kMode)));
    if (const char* reason = UnsafeModeReason(bits)) {
      refuse("the mode " + rows.GetText(kMode) + " of " + row + " " + reason +
             ": installed as root's, it would hand root's rights to them");
    }
    // Such a file could be neither checked nor used by its owner after the installation.
    if ((bits & S_IRUSR) == 0) {
      refuse("the mode " + rows.GetText(kMode) + " of " + row + " gives its owner no read");
    }
  }
}

std::string ZORInsMedia::GetProductInfo(const std::string& name) const {
  const auto found = product_infos_.find(name);
  return found == product_infos_.end() ? std::string{} : found->second;
}

std::string ZORInsMedia::GetInstallationTypeAttribute(const std::string& name) const {
  return installation_type_ ? installation_type_->GetAttributeValue(name) : std::string{};
}

bool ZORInsMedia::IsCompatibleInstallationType(const std::string& other_id) const {
  const std::string own_id = GetInstallationTypeAttribute("id");
  if (own_id.empty() || other_id.empty()) return false;
  if (own_id == other_id) return true;
  const bool excepted =
      std::ranges::any_of(installation_type_->GetChildren(), [&](const auto& child) {
        return child->GetName() == "Except" && child->GetAttributeValue("id") == other_id;
      });
  return excepted != (GetInstallationTypeAttribute("policy") == "allowOthers");
}

std::shared_ptr<ZORInsVariable> ZORInsMedia::NextStepVariable(std::vector<std::string>& passed) {
  while (!steps_.empty()) {
    const std::string step = steps_.front();
    // The empty step stays in place for as long as it finds variables.
    if (step.empty()) {
      if (auto variable = FindUnnamedStepVariable()) return variable;
    }
    steps_.pop_front();
    step_names_.erase(step);
    passed.push_back(step);
    auto variable = variables_.FindByKey(step);
    if (variable && variable->IsDisplayable()) return variable;
  }
  return FindUnnamedStepVariable();
}

std::shared_ptr<ZORInsVariable> ZORInsMedia::FindUnnamedStepVariable() const {
  for (const auto& variable : variables_) {
    if (variable->IsDisplayable() && !step_names_.contains(variable->MakeKey())) return variable;
  }
  return nullptr;
}

void ZORInsMedia::PushFrontStep(const std::string& step) {
  steps_.push_front(step);
  if (!step.empty()) step_names_.insert(step);
}

std::string ZORInsMedia::ExpandExpression(const std::string& text, const std::string& feature,
                                          Passwords passwords) const {
  return ExpandExpression(text, feature, passwords, ZORInsPendingValues{});
}

std::string ZORInsMedia::ExpandExpression(const std::string& text, const std::string& feature,
                                          Passwords passwords,
                                          const ZORInsPendingValues& pending) const {
  ZORInsExpandOptions options;
  options.SetShowPasswords(passwords == Passwords::kShown);
  options.pending_values = &pending;
  try {
    return ZORInsStringExpander::Expand(options, text, feature, *this);
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push(error.what(), ZORInsErrorQueue::Tech);
    throw ZORInsError::Exception{"Failed to expand expression: \"" + text + "\".", kModule.Error()};
  }
}
