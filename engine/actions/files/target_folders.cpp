#include "engine/actions/files/target_folders.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/actions/files/bundle.h"
#include "engine/actions/files/errors.h"
#include "engine/actions/files/file_action.h"
#include "engine/core/error_queue.h"
#include "engine/core/passwords.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/variables/types/simple.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/trust.h"

using ZORInsIO::Path;

const Path& TargetFolders::FolderOf(const std::string& variable) {
  if (const auto known = folders_.find(variable); known != folders_.end()) return known->second;
  Path folder;
  try {
    folder = Path{action_.ExpandVariable(variable).value};
  } catch (const ZORInsAction::VariableNotFound&) {
    const auto recorded = recorded_.find(variable);
    if (recorded == recorded_.end()) throw;
    // Recorded as it was given, which may refer to other variables.
    folder = Path{action_.ExpandExpression(recorded->second, Passwords::kShown)};
    if (!folder.GetPath().starts_with(Path::SepC)) throw;
  }
  return folders_.emplace(variable, std::move(folder)).first->second;
}

std::optional<Path> TargetFolders::Resolve(const std::string& variable, const std::string& dest) {
  return JoinInside(FolderOf(variable), dest);
}

Path TargetFolders::Require(const std::string& variable, const std::string& dest) {
  std::optional<Path> path = Resolve(variable, dest);
  if (!path) throw FileActionError{DescribeEscape(dest, FolderOf(variable).GetPath())};
  return std::move(*path);
}

const Path& TargetFolders::ReachedFolderOf(const std::string& variable) {
  if (const auto known = reached_.find(variable); known != reached_.end()) return known->second;
  const Path& folder = FolderOf(variable);
  Path reached = folder;
  if (!folder.IsEmpty()) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(folder.GetPath(), error), error);
    if (!error) reached = Path{resolved.string()};
  }
  return reached_.emplace(variable, std::move(reached)).first->second;
}

std::optional<Path> TargetFolders::Reached(const std::string& variable, const std::string& dest) {
  return JoinInside(ReachedFolderOf(variable), dest);
}

std::string TargetFolders::RefuseRecordFolder(const std::string& variable) {
  const Path& reached = ReachedFolderOf(variable);
  const std::optional<std::string> name =
      ZORInsIO::NameInside(ReachedFolderOf(kTargetPathVariable), reached);
  if (!name || !IsInRecordFolder(*name)) return {};
  return "The folder of " + variable + " (" + FolderOf(variable).GetPath() + ") leads to " +
         reached.GetPath() + ", in the installer's own folder " +
         name->substr(0, name->find(Path::SepC)) +
         " of the target, where no file of the media may go.";
}

Path TargetFolders::BackupFolder() {
  return Resolve(kTargetPathVariable, kBackupFolder).value_or(Path{});
}

bool TargetFolders::PlaceTargetBundle() {
  ZORInsBundle& bundle = ZORInsActionFile::GetTargetBundle();
  if (bundle.HasPath()) return true;
  const std::string token = action_.GetMedia().GetOsds();
  const Path folder = token.empty() ? FolderOf(kTargetPathVariable)
                                    : Resolve(kTargetPathVariable, token).value_or(Path{});
  bundle.SetPath(folder.GetPath());
  return bundle.HasPath();
}

namespace {

// What cannot be looked at counts as there.
// What stands at `path`: nothing, a folder, or something else, which a link to a folder is too.
enum class Standing { kNothing, kFolder, kOther };

Standing StandingAt(const ZORInsIO::Path& path) {
  try {
    const auto type = ZORInsIO::GetTypeIfPresent(path.GetPath());
    if (!type) return Standing::kNothing;
    return *type == ZORInsIO::Type::Directory ? Standing::kFolder : Standing::kOther;
  } catch (const std::exception&) {
    return Standing::kOther;
  }
}

}  // namespace

std::optional<TargetFolders::StayingFolder> TargetFolders::PruneUpwards(
    Path folder, const std::string& variable) {
  const Path target = FolderOf(kTargetPathVariable);
  const Path top = FolderOf(variable);
  while (folder == target || NameInside(target, folder) || NameInside(top, folder)) {
    // A run that was killed may have made the folders above and not this one.
    if (!ZORInsIO::DeleteFolderIfEmpty(folder.GetPath())) {
      const int error = errno;
      const Standing standing = StandingAt(folder);
      if (standing == Standing::kNothing) {
        folder = folder.GetParent();
        continue;
      }
      // The administrator's link in the folder's place stays, with what it leads to.
      if (standing == Standing::kOther || !ZORInsIO::FindFile::IsDirectoryEmpty(folder.GetPath())) {
        return std::nullopt;
      }
      const std::string reason = "rmdir: " + ZORInsSys::GetErrnoMessage(error);
      LogFileError("Cannot delete the folder " + folder.GetPath() + " (" + reason + ')');
      return StayingFolder{.path = folder, .reason = reason};
    }
    folder = folder.GetParent();
  }
  return std::nullopt;
}

std::string RefuseUntrustedTargetFolder(const Path& top) {
  const std::string why = ZORInsIO::WhyRootMayNotTrust(top.GetPath());
  if (why.empty()) return why;
  return why + ", so another user could change what root writes there. " +
         "Choose a folder that only root may change, or set " + ZORInsIO::kAllowUntrustedSwitch +
         "=1 to allow it.";
}

std::string LeadingFolderVariable(const ZORInsAction& action, const std::string& text) {
  static constexpr std::string_view kCall = "^e(";
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos || text.compare(start, kCall.size(), kCall) != 0) return {};
  const std::size_t end = text.find(')', start + kCall.size());
  if (end == std::string::npos) return {};
  std::string name = text.substr(start + kCall.size(), end - start - kCall.size());
  const auto variable =
      action.GetMedia().GetVariableAs<ZORInsVariablePath>(name, action.GetFeatureName());
  if (!variable || variable->GetPathType() != ZORInsVariablePath::PathType::kDirectory) return {};
  return name;
}

std::string RefuseUntrustedFolderOf(const ZORInsAction& action, const std::string& variable) {
  if (variable.empty() || !ZORInsIO::GuardsPaths()) return {};
  Path folder;
  const std::size_t queued = ZORInsErrorQueue::GetSize();
  try {
    folder = Path{action.ExpandVariable(variable).value};
  } catch (const std::exception&) {
    // Judged when the action runs, once it has one; the action tells what fails then.
    while (ZORInsErrorQueue::GetSize() > queued) ZORInsErrorQueue::Pop();
    return {};
  }
  if (folder.IsEmpty()) return {};
  const std::string refusal = RefuseUntrustedTargetFolder(folder);
  if (refusal.empty()) return refusal;
  return action.GetTagName() + " writes in the folder of " + variable + ": " + refusal;
}
