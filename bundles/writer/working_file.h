// A file that is written beside its target, at any offset, and takes its place only when whole.
#pragma once

#include <optional>
#include <string>

#include "platform/descriptors/file_descriptor.h"
#include "system/result.h"

// The working name is fixed, "~" + the target's name + ".new", and it is also the target's lock:
// its writer holds an flock on it from before the file takes the name until the writer has
// replaced the target, so two writers never share it. A file of that name that nobody holds was
// left by a killed writer, and the next one clears it.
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
  // working name.
  HRESULT Create(const std::string& target);
  bool IsCreated() const { return identity_.has_value(); }

  ZORSysFileDescriptor& file() { return file_; }
  const std::string& target() const { return target_; }
  // Whether `identity` is that of the target or of the working file.
  bool IsSameFileAs(const FileIdentity& identity) const;

  // Syncs the file and renames it over the target, which a failure leaves as it was. The lock
  // lasts until the object goes.
  HRESULT Commit();
  // Removes the working file, if it is still there, and gives up the lock.
  void Discard();

 private:
  HRESULT ClearLeftover() const;
  bool OwnsWorkingName() const;

  std::string target_;
  std::string path_;
  ZORSysFileDescriptor file_;
  std::optional<FileIdentity> target_identity_;
  std::optional<FileIdentity> identity_;
};

// Opens a new file named "~" + the name of `neighbour` + `suffix` beside it, with its permissions,
// and stores its path. A file already there is removed first, so only the holder of the
// neighbour's working file may call it.
HRESULT CreateFileBeside(const std::string& neighbour, const char* suffix,
                         ZORSysFileDescriptor& file, std::string* path);
