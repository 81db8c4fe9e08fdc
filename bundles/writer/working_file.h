// A file that is written beside its target, at any offset, and takes its place only when whole.
#pragma once

#include <optional>
#include <string>

#include "platform/descriptors/file_descriptor.h"
#include "system/result.h"

// The working name is fixed, "~" + the target's name + ".new", so that whatever a killed process
// left is cleared by the next one. When two writers meet, the earlier one fails at Commit.
class WorkingFile {
 public:
  WorkingFile() = default;
  ~WorkingFile() { Discard(); }
  WorkingFile(const WorkingFile&) = delete;
  WorkingFile& operator=(const WorkingFile&) = delete;

  // Starts an empty file with the target's permissions. Creates the target's folder when it is
  // missing, and refuses a target that is no regular file.
  HRESULT Create(const std::string& target);

  ZORSysFileDescriptor& file() { return file_; }
  const std::string& target() const { return target_; }
  // Whether `identity` is that of the target or of the working file.
  bool IsSameFileAs(const FileIdentity& identity) const;

  // Syncs the file and renames it over the target, which a failure leaves as it was.
  HRESULT Commit();
  // Removes the working file, if it is still there.
  void Discard();

 private:
  bool OwnsWorkingName() const;

  std::string target_;
  std::string path_;
  ZORSysFileDescriptor file_;
  std::optional<FileIdentity> target_identity_;
  std::optional<FileIdentity> identity_;
};

// Opens a new file named "~" + the name of `neighbour` + `suffix` beside it, with its permissions,
// and stores its path. A file already there is removed first.
HRESULT CreateFileBeside(const std::string& neighbour, const char* suffix,
                         ZORSysFileDescriptor& file, std::string* path);
