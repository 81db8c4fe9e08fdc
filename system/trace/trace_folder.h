// The folders and files of the traces. Only plain system calls are used here, because the path
// classes write traces themselves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "system/descriptor.h"

// The folder of one process's trace files, "<base>/ZORSysTrace/D<date>_T<time>_P<process>_I", held
// open from its making to its removal. The base is the first of VEKTraceDir and VEKTemp that
// exists, else PWD, else /tmp, and others may write to it: there another user could rename our
// folders aside and put her link or her folder in their place, so each is made, opened without
// following a link and checked to be ours, and everything below is reached through what was opened.
class ZORSysTraceFolder {
 public:
  // Nothing when ZORSysTrace or the process's folder is there but is a link or belongs to another
  // user, or cannot be made.
  static std::optional<ZORSysTraceFolder> Make(bool local_time);

  ZORSysTraceFolder(ZORSysTraceFolder&&) noexcept = default;
  ZORSysTraceFolder& operator=(ZORSysTraceFolder&&) noexcept = default;
  // Removes the folder if nothing is left in it.
  ~ZORSysTraceFolder();

  // The path by which the folder's entries are reached: the entry of the held descriptor in
  // /proc/self/fd, which leads to the folder that was checked wherever its name now leads.
  const std::string& path() const { return path_; }

 private:
  ZORSysTraceFolder(ZORSysDescriptor root, std::string name, ZORSysDescriptor folder);

  ZORSysDescriptor root_;  // ZORSysTrace, which holds the folder under `name_`.
  std::string name_;
  ZORSysDescriptor folder_;
  std::string path_;
};

// The paths of the entries, sorted; none when the folder cannot be read.
std::vector<std::string> ListTraceFolder(const std::string& folder);

// Ends the path with '/', in place of a final '/' or '\' if it has one.
std::string WithFinalSlash(std::string folder);

// Takes the flags of open(2) and creates a missing file. The base may be writable by anybody, so a
// symbolic link is refused.
ZORSysDescriptor OpenTraceFile(const std::string& path, int flags);

// Opens an option file for reading. Nothing unless it is a regular file, not a link, that belongs
// to us or to root and that nobody else may write to (in a folder that others may write to, not
// even its group): anybody can place a file in a shared folder such as /tmp, and an option file
// decides what is traced and where it goes.
ZORSysDescriptor OpenOptionFile(const std::string& path);

void RemoveTraceFileIfEmpty(const std::string& path);
