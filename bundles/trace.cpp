#include "bundles/trace.h"

#include <cstdarg>
#include <cstring>

#include "system/trace/trace.h"

BundleTrace::BundleTrace() : owned_{ZORSysTraceManager::CreateTrace("RSC")}, trace_{owned_.get()} {}

BundleTrace::BundleTrace(const ZORSysTrace* trace) : trace_{trace} {}

BundleTrace::~BundleTrace() = default;

void BundleTrace::Info(const char* format, ...) const {
  if (trace_ == nullptr) return;
  std::va_list arguments;
  va_start(arguments, format);
  trace_->WriteV({.kind = ZORSysTrace::Kind::kInfo}, format, arguments);
  va_end(arguments);
}

void BundleTrace::Warning(const char* format, ...) const {
  if (trace_ == nullptr) return;
  std::va_list arguments;
  va_start(arguments, format);
  trace_->WriteV({.kind = ZORSysTrace::Kind::kWarning}, format, arguments);
  va_end(arguments);
}

void BundleTrace::Error(Here here, const char* format, ...) const {
  if (trace_ == nullptr) return;
  std::va_list arguments;
  va_start(arguments, format);
  trace_->WriteV({.kind = ZORSysTrace::Kind::kError,
                  .source_file = basename(here.place.file_name()),
                  .source_line = static_cast<int>(here.place.line())},
                 format, arguments);
  va_end(arguments);
}
