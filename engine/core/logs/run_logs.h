// The log folder of a run and the files in it.
#pragma once

#include <string>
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
  // logs that the environment switches on.
  explicit RunLogs(std::string creation_time);

  const std::string& GetCreationTime() const { return creation_time_; }
  const ZORInsIO::Path& GetFolder() const { return folder_; }
  ZORInsIO::Path GetTempDirectory() const { return folder_ + "tmp"; }

  bool IsEnabled(Type type) const;
  const std::string& GetPath(Type type) const { return Get(type).file.GetPath(); }
  void WriteLine(Type type, const std::string& line) const;

  std::string NextTraceNumber();
  LogId AddProcessLog(const std::string& file_name);
  // Null for an id that was never given out.
  ZORInsLoggerFile* FindProcessLog(LogId id);

  void MoveFolder(const ZORInsIO::Path& wanted);
  void MoveLog(Type type, const ZORInsIO::Path& folder);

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
};
