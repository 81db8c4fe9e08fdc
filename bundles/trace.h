// Trace lines that cost nothing and need no guard while the trace is switched off.
#pragma once

#include <memory>

#include "system/trace/source_location.h"

class ZORSysTrace;

// The place of an error line: `trace.Error(Here{}, ...)`.
struct Here {
  explicit Here(SourceLocation place = SourceLocation::current()) : place{place} {}
  SourceLocation place;
};

class BundleTrace {
 public:
  // Writes to the library's own trace, "RSC".
  BundleTrace();
  // Writes to `trace`, which may be null and must outlive this object.
  explicit BundleTrace(const ZORSysTrace* trace);
  ~BundleTrace();

  [[gnu::format(printf, 2, 3)]] void Info(const char* format, ...) const;
  [[gnu::format(printf, 2, 3)]] void Warning(const char* format, ...) const;
  [[gnu::format(printf, 3, 4)]] void Error(Here here, const char* format, ...) const;

 private:
  std::unique_ptr<ZORSysTrace> owned_;
  const ZORSysTrace* trace_;
};

// A size or an offset as "%llu" wants it.
using TracedNumber = unsigned long long;
