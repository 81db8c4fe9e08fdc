#include "engine/actions/files/folder_actions.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/actions/files/action_results.h"
#include "engine/actions/files/change_backup.h"
#include "engine/actions/files/record_folders.h"
#include "engine/actions/files/target_folders.h"
#include "engine/core/error_queue.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/xml_access.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/path.h"
#include "setupbase/io/staged_file.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsIO::FindFile;
using ZORInsIO::Path;
using ZORInsIO::Type;

// The system's messages quote the real path.
std::string ReasonToTell(const std::exception& error, bool path_has_password) {
  return path_has_password ? kHiddenPassword : error.what();
}

bool HasPassword(const SensitiveText& text) { return text.value != text.for_log; }

// A trailing separator says that the path must be a folder; the normal form would drop it.
std::string KeepFolderMark(std::string clean, const std::string& written) {
  const bool marked = written.ends_with(Path::SepC) || written.ends_with(Path::AltSepC);
  if (marked && !clean.empty() && clean != Path::Sep) clean += Path::SepC;
  return clean;
}

// The expanded attribute. A relative path lies in the installation folder, as for every action that
// writes: the folder that the installer was started in is nobody's choice.
SensitiveText ExpandPath(const ZORInsAction& action, const std::string& attribute) {
  SensitiveText path = action.ExpandAttribute(attribute);
  if (Path{path.value}.IsEmpty() || Path{path.value}.IsAbsolute()) return path;
  const RecordFolders records{action};
  return {KeepFolderMark(records.InTarget(path.value), path.value),
          KeepFolderMark(records.InTarget(path.for_log), path.for_log)};
}

// Empty when the attributes name nothing, or nothing but the installation's own folder.
SensitiveText NamedPath(const ZORInsAction& action) {
  const SensitiveText path = ExpandPath(action, "path");
  if (!Path{path.value}.IsEmpty()) {
    return {KeepFolderMark(Path::CleanPath(path.value), path.value),
            KeepFolderMark(Path::CleanPath(path.for_log), path.for_log)};
  }

  const std::string variable =
      action.GetElement().GetAttributeValue("targetDir", kTargetPathVariable);
  const SensitiveText name = action.ExpandAttribute("name");
  if (variable == kTargetPathVariable && name.value.empty()) return {};
  const SensitiveText base = action.ExpandVariable(variable);
  // Joined to an empty base, the name would start at the root.
  if (Path{base.value}.IsEmpty()) return {};
  return {KeepFolderMark((Path{base.value} + name.value).GetPath(), name.value),
          KeepFolderMark((Path{base.for_log} + name.for_log).GetPath(), name.for_log)};
}

// Running as root, a folder of `variable` that another user could change takes nothing.
void RefuseUntrustedFolder(const ZORInsAction& action, const std::string& variable) {
  if (std::string refusal = RefuseUntrustedFolderOf(action, variable); !refusal.empty()) {
    throw ZORInsRefusal{std::move(refusal)};
  }
}

// Stops at the first failure, and queues its reason. Pipes, devices and sockets in the tree are
// left out, each with a line in the log. In an upgrade, what the copy replaces or makes is kept for
// a rollback first. `action` must outlive it.
class Copier final : public ZORInsIO::CopyWatch {
 public:
  Copier(const ZORInsAction& action, SensitiveText source, SensitiveText dest)
      : action_{action}, source_{std::move(source)}, dest_{std::move(dest)} {}

  bool CopyFile() { return Copy(source_.value, dest_.value); }
  // The top folder of the copy comes into being with the first thing in it.
  bool CopyTree() {
    const FindFile listing{source_.value, ZORInsIO::kAnyType};
    if (listing.End() && listing.GetError() == 0) return true;
    return Copy(source_.value, Path::CleanPath(dest_.value));
  }

 private:
  bool GoesOn() override { return !ZORInsAction::IsExitInstallerRequested(); }
  bool Placing(const std::string& copy, bool is_folder) override {
    const std::string& shown = IsSecret() ? dest_.for_log : copy;
    if (!is_folder) {
      if (!SaveBeforeChange(action_, copy, shown)) return false;
      const ZORInsIO::Path staged =
          ZORInsIO::Path{copy}.GetParent() + std::string{ZORInsIO::StagedFile::kSharedName};
      action_results::NoteWriting(action_, copy, {staged.GetPath()});
      return true;
    }
    NoteBeforeMaking(action_, copy, shown, /*is_folder=*/true);
    return true;
  }
  // A service's file stays the service's.
  bool KeepsOwners() const override { return true; }
  void Copied(const std::string&, std::int64_t size) override { ZORInsAction::AddDiskSpace(size); }
  void Skipped(const std::string& entry, const char* kind) override {
    ZORInsLoggers::LogLine(ZORInsLoggers::Actions,
                           "Not copied: " + Tell(entry) + " is " + kind + '.');
  }

  bool Copy(const std::string& from, const std::string& to) try {
    ZORInsIO::Copy(from, to, *this);
    return true;
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push("Failed to copy " + source_.for_log + " to " + dest_.for_log + "\n" +
                               ReasonToTell(error, IsSecret()),
                           ZORInsErrorQueue::Tech);
    return false;
  }

  bool IsSecret() const { return HasPassword(source_) || HasPassword(dest_); }
  std::string Tell(const std::string& entry) const { return IsSecret() ? source_.for_log : entry; }

  const ZORInsAction& action_;
  SensitiveText source_;
  SensitiveText dest_;
};

}  // namespace

ResultCode ZORInsActionCopyDir::DoExecute() {
  SensitiveText source = ExpandPath(*this, "source");
  if (source.value.empty()) return Success();
  if (!ZORInsIO::Exists(source.value)) {
    return Fail("The source " + source.for_log + " does not exist.", kSourceNotFound);
  }
  SensitiveText dest = ExpandPath(*this, "dest");
  RefuseUntrustedFolder(*this, LeadingFolderVariable(*this, GetAttribute("dest")));
  const bool one_file = GetAttribute("type") == "file";
  const RecordFolders records{*this};
  const auto refusal = one_file && !ZORInsIO::IsDirectory(source.value)
                           ? records.RefuseChange(dest.value, dest.for_log)
                           : records.RefuseCopy(source.value, dest.value, dest.for_log);
  if (refusal) return Fail(*refusal);
  Copier copier{*this, std::move(source), std::move(dest)};
  return (one_file ? copier.CopyFile() : copier.CopyTree()) ? Success() : Error();
}

ResultCode ZORInsActionCreateDir::DoExecute() {
  const SensitiveText path = NamedPath(*this);
  if (path.value.empty()) {
    return Fail("Attempting to create a directory from an empty string.", kEmptyString);
  }
  if (const auto refusal = RecordFolders{*this}.RefuseAddition(path.value, path.for_log)) {
    return Fail(*refusal);
  }
  const std::string written = GetAttribute("path");
  RefuseUntrustedFolder(
      *this, written.empty() ? GetElement().GetAttributeValue("targetDir", kTargetPathVariable)
                             : LeadingFolderVariable(*this, written));
  if (ZORInsIO::Exists(path.value)) {
    const std::string exists = "Directory " + path.for_log + " already exists";
    if (ZORInsIO::IsFile(path.value)) return Fail(exists + " as a file.", kDirIsFile);
    if (GetFlagAttribute(GetElement(), "failIfExists")) return Fail(exists + ".", kExistsAlready);
  }
  // A folder that is there already is taken as the writers take one, through the same walk: for
  // root, not one of another user's in a folder that others may write.
  try {
    ZORInsIO::CreateDir(path.value);
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push("Failed to create directory " + path.for_log, ZORInsErrorQueue::Tech);
    return Fail(ReasonToTell(error, HasPassword(path)));
  }
  return Success();
}

ResultCode ZORInsActionDeleteFile::DoExecute() {
  const SensitiveText path = NamedPath(*this);
  if (!ZORInsIO::Exists(path.value)) {
    return Fail("Path " + path.for_log + " does not exist.", kPathDoesNotExist);
  }
  // A trailing separator would have the system look through a link.
  const BitMask<Type> found = ZORInsIO::GetType(Path::TidySeparators(path.value));
  const std::string type = GetAttribute("type");
  if (const char* is = found.Has(Type::Directory) ? "dir" : "file"; type != is) {
    std::string told = path.for_log + " is a " + (found.Has(Type::Directory) ? "folder" : "file") +
                       ", but the attribute type of " + GetTagName() + " is \"" + type +
                       "\": it must be \"" + is + "\".";
    // The media that was installed cannot be mended, so its uninstallation needs a way round.
    if (GetInstallMode() == ZORInsEnum::InstallMode::Uninstall) {
      told +=
          " To uninstall all the same, run again with ZORAdmInstOnlyFileActions=1 in the "
          "environment: only the installed files and the records are then removed.";
    }
    return Fail(told, kTypeMismatch);
  }
  // A device, a pipe or a socket, as /dev/null, is the system's or a program's: it stays, and so
  // does a folder that holds one, with all that is in it.
  const std::string tidy = Path::TidySeparators(path.value);
  const bool folder = found.Has(Type::Directory) && !found.Has(Type::Link);
  if (const auto special = ZORInsIO::FindSpecialEntry(tidy, /*inside=*/folder)) {
    const std::string shown = Path::TidySeparators(path.for_log);
    const std::string inside = special->path.substr(std::min(tidy.size(), special->path.size()));
    return Fail(shown + inside + " is " + special->kind + ", which " + GetTagName() +
                " does not remove" + (inside.empty() ? "." : ", so " + shown + " stays."));
  }
  if (const auto refusal = RecordFolders{*this}.RefuseChange(path.value, path.for_log)) {
    return Fail(*refusal);
  }
  ResetExistingDirectories();
  try {
    if (!SaveBeforeRemoving(*this, Path::TidySeparators(path.value), path.for_log)) {
      return Success();
    }
    // Through a link this would change the mode of something that stays.
    if (!found.Has(Type::Link)) ZORInsIO::SetReadOnly(path.value, false);
    ZORInsIO::Delete(path.value);
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push("Cannot delete " + type + " " + path.for_log, ZORInsErrorQueue::Tech);
    return Fail(ReasonToTell(error, HasPassword(path)));
  }
  return Success();
}
