// The failures that the file actions foresee.
#pragma once

#include <stdexcept>
#include <string>

#include "engine/actions/files/zip_file.h"
#include "engine/core/logs/loggers.h"
#include "system/result.h"

// Ends a file action with the plain error of its class, which the media can handle, where any other
// exception is fatal.
struct FileActionError : std::runtime_error {
  using runtime_error::runtime_error;
};

// The message for a name from a media that does not stay inside `folder`, which may be empty.
inline std::string DescribeEscape(const std::string& name, const std::string& folder) {
  return ZORInsZipFile::DescribeResult(kAccessDenied, name, "not inside \"" + folder + '"');
}

// The message for a pipe, a device or a socket (`kind` says which) that stands where files go. No
// backup can hold it, so nothing may take its place.
inline std::string DescribeUnsavable(const std::string& path, const char* kind) {
  return path + " is " + kind + ", which cannot be saved for a rollback, so nothing replaces it.";
}

inline void LogFileError(const std::string& line) {
  ZORInsLoggers::LogLine(ZORInsLoggers::Errors, line);
}
