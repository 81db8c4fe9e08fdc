// The log folder of a run and the files in it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/logs/log_file.h"
#include "engine/core/logs/loggers.h"
#include "setupbase/io/path.h"

// What ZORInsLoggers keeps behind its lock; its header states the contracts.
class RunLogs {
 public:
  using Type = ZORInsLoggers::Type;
  using LogId = ZORInsLoggers::LogId;

  // Creates the folder "ZOR_<creation time>" under the temporary folder, or throws, and opens the
  // logs that the environment switches on. Folders are 0700 and files 0600.
  explicit RunLogs(std::string creation_time);
  // A run that ended before it had a place for its logs removes them from the temporary folder,
  // where they would stay for good, unless KeepInPlace was called.
  ~RunLogs();
  RunLogs(const RunLogs&) = delete;
  RunLogs& operator=(const RunLogs&) = delete;

  const std::string& GetCreationTime() const { return creation_time_; }
  const ZORInsIO::Path& GetFolder() const { return folder_; }
  ZORInsIO::Path GetTempDirectory() const { return folder_ + "tmp"; }

  bool IsEnabled(Type type) const;
  const std::string& GetPath(Type type) const { return Get(type).file.GetPath(); }
  // False, with the reason in errno, when the line did not reach the log's own file.
  bool WriteLine(Type type, const std::string& line) const;
  // False, with the reason in errno, when what the log's file holds did not reach the disk.
  bool Sync(Type type) const { return Get(type).file.Sync(); }

  std::string NextTraceNumber();
  LogId AddProcessLog(const std::string& file_name);
  // Null for an id that was never given out.
  ZORInsLoggerFile* FindProcessLog(LogId id);

  // Empty, or why the logs stay where they are: nothing is left in `wanted` then.
  std::string MoveFolder(const ZORInsIO::Path& wanted);
  // Whether the folder is still the temporary one; from now on it stays.
  bool KeepInPlace() { return !std::exchange(was_moved_, true); }
  // The path of the source that was kept, if asked for and the log was not in `folder` already.
  std::string MoveLog(Type type, const ZORInsIO::Path& folder, bool keep_source);

 private:
  struct Container {
    ZORInsLoggerFile file;
    bool echo;
    bool copy_to_everything;
  };

  const Container& Get(Type type) const { return logs_[static_cast<int>(type)]; }

  std::string creation_time_;
  ZORInsIO::Path folder_;
  std::vector<Container> logs_;
  std::vector<ZORInsLoggerFile> process_logs_;
  unsigned last_trace_number_ = 0;
  bool was_moved_ = false;  // Even when the move failed: the logs then stay where they are.
};
