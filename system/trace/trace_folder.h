// The folders and files of the traces. Only plain system calls are used here, because the path
// classes write traces themselves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "system/descriptor.h"

// Makes "<base>/ZORSysTrace/D<date>_T<time>_P<process>_I" and gives its path. The base is the first
// of VEKTraceDir and VEKTemp that exists, else PWD, else /tmp. Nothing when a folder of that path
// exists but is a link or belongs to another user.
std::optional<std::string> MakeTraceFolder(bool local_time);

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
