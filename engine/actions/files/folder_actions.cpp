#include "engine/actions/files/folder_actions.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "engine/core/error_queue.h"
#include "engine/core/xml_access.h"
#include "engine/variables/reserved_names.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/path.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsIO::FindFile;
using ZORInsIO::FolderCopy;
using ZORInsIO::Path;
using ZORInsIO::Type;

// The system's messages quote the real path.
std::string ReasonToTell(const std::exception& error, bool path_has_password) {
  return path_has_password ? kHiddenPassword : error.what();
}

bool HasPassword(const SensitiveText& text) { return text.value != text.for_log; }

// Empty when the attributes name nothing, or nothing but the installation's own folder.
SensitiveText NamedPath(const ZORInsAction& action) {
  const SensitiveText path = action.ExpandAttribute("path");
  if (!Path{path.value}.IsEmpty())
    return {Path::CleanPath(path.value), Path::CleanPath(path.for_log)};

  const std::string variable =
      action.GetElement().GetAttributeValue("targetDir", kTargetPathVariable);
  const SensitiveText name = action.ExpandAttribute("name");
  if (variable == kTargetPathVariable && name.value.empty()) return {};
  const SensitiveText base = action.ExpandVariable(variable);
  // Joined to an empty base, the name would start at the root.
  if (Path{base.value}.IsEmpty()) return {};
  return {(Path{base.value} + name.value).GetPath(), (Path{base.for_log} + name.for_log).GetPath()};
}

// Stops at the first failure, and queues its reason.
class Copier {
 public:
  Copier(SensitiveText source, SensitiveText dest)
      : source_{std::move(source)}, dest_{std::move(dest)} {}

  bool CopyFile() { return CopyFile(source_.value, dest_.value); }
  bool CopyTree() { return CopyTree(source_.value, Path::CleanPath(dest_.value), nullptr); }

 private:
  bool CopyFile(const std::string& from, const std::string& to) try {
    ZORInsIO::SetReadOnly(to, false);
    ZORInsIO::Copy(from, to);
    return true;
  } catch (const std::exception& error) {
    return Report(from, to, error);
  }

  // The top folder of the copy comes into being with the first thing in it.
  bool CopyTree(const std::string& from, const std::string& to, const FolderCopy* parent) try {
    if (to.empty()) throw std::runtime_error{"Copy - empty destination path"};
    const FolderCopy folder{from, to, parent};
    if (parent != nullptr) ZORInsIO::CreateDirVerbatim(to);
    bool copied = true;
    folder.ForEachEntry([&](const FindFile& entry, const std::string& copy) {
      if (ZORInsAction::IsExitInstallerRequested()) return false;
      copied = entry.IsDirectory() ? CopyTree(entry.GetPath(), copy, &folder)
                                   : CopyFile(entry.GetPath(), copy);
      if (copied && entry.IsFile()) ReportSize(copy);
      return copied;
    });
    return copied;
  } catch (const std::exception& error) {
    return Report(from, to, error);
  }

  static void ReportSize(const std::string& file) try {
    ZORInsAction::AddDiskSpace(ZORInsIO::GetFileSize(file));
  } catch (const std::exception&) {
    // Only the progress bar is the worse for it.
  }

  bool Report(const std::string& from, const std::string& to, const std::exception& error) const {
    const bool secret = HasPassword(source_) || HasPassword(dest_);
    ZORInsErrorQueue::Push("Failed to copy " + (secret ? source_.for_log : from) + " to " +
                               (secret ? dest_.for_log : to) + "\n" + ReasonToTell(error, secret),
                           ZORInsErrorQueue::Tech);
    return false;
  }

  SensitiveText source_;
  SensitiveText dest_;
};

}  // namespace

ResultCode ZORInsActionCopyDir::DoExecute() {
  SensitiveText source = ExpandAttribute("source");
  if (source.value.empty()) return Success();
  if (!ZORInsIO::Exists(source.value)) return Error(kSourceNotFound);
  Copier copier{std::move(source), ExpandAttribute("dest")};
  const bool copied = GetAttribute("type") == "file" ? copier.CopyFile() : copier.CopyTree();
  return copied ? Success() : Error();
}

ResultCode ZORInsActionCreateDir::DoExecute() {
  const SensitiveText path = NamedPath(*this);
  if (path.value.empty()) {
    return Fail("Attempting to create a directory from an empty string.", kEmptyString);
  }
  if (ZORInsIO::Exists(path.value)) {
    const std::string exists = "Directory " + path.for_log + " already exists";
    if (ZORInsIO::IsFile(path.value)) return Fail(exists + " as a file.", kDirIsFile);
    return GetFlagAttribute(GetElement(), "failIfExists") ? Fail(exists + ".", kExistsAlready)
                                                          : Success();
  }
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
  const BitMask<Type> found = ZORInsIO::GetType(path.value);
  const std::string type = GetAttribute("type");
  if (type != (found.Has(Type::Directory) ? "dir" : "file")) {
    return Fail("File/Directory type mismatch for path " + path.for_log, kTypeMismatch);
  }
  ResetExistingDirectories();
  try {
    // Through a link this would change the mode of something that stays.
    if (!found.Has(Type::Link)) ZORInsIO::SetReadOnly(path.value, false);
    ZORInsIO::Delete(path.value);
  } catch (const std::exception& error) {
    ZORInsErrorQueue::Push("Cannot delete " + type + " " + path.for_log, ZORInsErrorQueue::Tech);
    return Fail(ReasonToTell(error, HasPassword(path)));
  }
  return Success();
}
