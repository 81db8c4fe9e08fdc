// A file that is written beside its target, at any offset, and takes its place only when whole.
#pragma once

#include <cerrno>
#include <optional>
#include <string>

#include "platform/descriptors/file_descriptor.h"
#include "setupbase/io/resolution.h"
#include "system/result.h"

// The working name is fixed, "~" + the target's name + ".new", and it is also the target's lock:
// its writer holds an flock on it from before the file takes the name until the writer has
// replaced the target, so two writers never share it. A file of that name that nobody holds was
// left by a killed writer, and the next one clears it.
//
// Running as root, the target's folder is reached by the file layer's walk (resolution.h) and kept
// open: a link at the target's name is followed only where root may rely on it, the working file
// is made in the folder that was examined, and the rename stays in it.
//
// A failed system call is noted with its path (ZORSysCallFailed), so that the caller's message can
// word it as the system does.
class WorkingFile {
 public:
  WorkingFile() = default;
  ~WorkingFile() { Discard(); }
  WorkingFile(const WorkingFile&) = delete;
  WorkingFile& operator=(const WorkingFile&) = delete;
  // The moved-from object no longer holds the file.
  WorkingFile(WorkingFile&& other) noexcept;
  WorkingFile& operator=(WorkingFile&& other) noexcept;

  // Starts an empty file with the target's permissions. Creates the target's folder when it is
  // missing, and refuses a target that is no regular file. kFileBusy while another writer holds the
  // working name. A target that another user could have put at its name passes on neither owner
  // nor mode. Throws ZORInsException where the walk refuses a folder or link on the way.
  HRESULT Create(const std::string& target);
  bool IsCreated() const { return identity_.has_value(); }

  ZORSysFileDescriptor& file() { return file_; }
  const ZORSysFileDescriptor& file() const { return file_; }
  const std::string& target() const { return target_; }
  // The working file's full path, for messages.
  std::string WorkingPath() const;
  // Whether `identity` is that of the target or of the working file.
  bool IsSameFileAs(const FileIdentity& identity) const;

  // Syncs the file and renames it over the target, which a failure leaves as it was. The lock
  // lasts until the object goes.
  HRESULT Commit();
  // Removes the working file, if it is still there, and gives up the lock.
  void Discard();
  // Removes the target, as an empty bundle is not kept. Missing is fine.
  HRESULT RemoveTarget() const;
  // Removes the working file that a killed writer of `target` left, as the next writer would,
  // for a run that writes no bundle there; a file that a writer holds stays (kFileBusy). Makes no
  // folder; a missing one holds nothing.
  static HRESULT ClearLeftoverOf(const std::string& target);

  // Opens a new file of the running user's alone in the target's folder, which loses its name,
  // "~" + the target's name + `suffix`, at once, so that not even a kill leaves it behind. Only the
  // holder of the working file may call it.
  HRESULT CreateScratchFile(const char* suffix, ZORSysFileDescriptor& file) const;

 private:
  HRESULT ClearLeftover() const;
  bool OwnsWorkingName() const;
  std::optional<FileIdentity> IdentityOfName(const std::string& name) const;
  int Folder() const { return at_.Folder(); }

  std::string target_;
  // The target's folder and last name.
  ZORInsIO::Resolved at_{EBADF, ""};
  // The working file's name, beside Folder().
  std::string path_;
  ZORSysFileDescriptor file_;
  std::optional<FileIdentity> target_identity_;
  std::optional<FileIdentity> identity_;
};
