// Named traces: diagnostic lines that the configuration switches on and routes.
//
// A line reads "[I][2024-05-17T09:30:00.123Z][NAME][00007F3A5C1B2740] message": kind, time, trace
// name and thread, then the level unless it is 0 and the source place if there is one.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>

class ZORSysTraceObjBase;

// Any thread may write. The calls take a printf format and answer 0 when the line was written, else
// -1: also when the trace is inactive, or its manager has been destroyed.
class ZORSysTrace {
 public:
  enum class Kind { kInfo = 1, kDebug = 2, kWarning = 3, kError = 4 };

  struct Line {
    Kind kind = Kind::kInfo;
    int level = 0;  // Written only when within the bounds of the destination.
    const char* source_file = nullptr;
    int source_line = 0;
    bool line_end = true;
  };

  [[gnu::format(printf, 2, 3)]] int Info(const char* format, ...) const;
  [[gnu::format(printf, 2, 3)]] int Debug(const char* format, ...) const;
  [[gnu::format(printf, 2, 3)]] int Warning(const char* format, ...) const;
  [[gnu::format(printf, 4, 5)]] int Error(const char* source_file, int source_line,
                                          const char* format, ...) const;

  // The general form: any kind, with a level or without the line end.
  [[gnu::format(printf, 3, 4)]] int Write(const Line& line, const char* format, ...) const;
  [[gnu::format(printf, 3, 0)]] int WriteV(const Line& line, const char* format,
                                           std::va_list arguments) const;

 private:
  friend class ZORSysTraceManager;
  ZORSysTrace(std::string name, std::weak_ptr<ZORSysTraceObjBase> destination);

  std::string name_;
  std::weak_ptr<ZORSysTraceObjBase> destination_;
};

// Owns the destinations. The first trace starts it, without a configuration text.
class ZORSysTraceManager {
 public:
  ZORSysTraceManager() = delete;

  // Configures from `configuration` (see system/trace/configuration.h) and opens the destinations;
  // -1 when one of them did not open. Sets `*ran` to 1, unless the manager was started already:
  // then nothing changes and the result is 0.
  static int Start(const char* configuration = nullptr, int* ran = nullptr);
  // Closes every destination. The manager can be started again.
  static void Destroy();

  // Null when the configuration does not enable the name. Null or empty stands for "COMMON".
  static std::unique_ptr<ZORSysTrace> CreateTrace(const char* name);
};

extern "C" {

// Fills an empty holder when the name is enabled. Threads may race for one holder.
void ZORSysTraceCreate__(ZORSysTrace** holder, const char* name);
// Empties the holder and deletes its trace.
void ZORSysTraceDestroy__(ZORSysTrace** holder);
}
