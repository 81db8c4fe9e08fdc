#include "webclient/base/trace.h"

#include <cstdio>
#include <cstdlib>

#include "webclient/results.h"

namespace http {

using Kind = ZORSysTrace::Kind;

Trace::Trace(const char* channel) : channel_{ZORSysTraceManager::CreateTrace(channel)} {}

Trace::Trace(unsigned number, const char* channel) : Trace{channel} { number_ = number; }

Trace::Trace(const std::atomic<unsigned>& counter, const char* channel) : Trace{channel} {
  counter_ = &counter;
}

void Trace::Info(const char* format, ...) const {
  std::va_list arguments;
  va_start(arguments, format);
  Write({.kind = Kind::kInfo}, format, arguments);
  va_end(arguments);
}

void Trace::Warning(const char* format, ...) const {
  std::va_list arguments;
  va_start(arguments, format);
  Write({.kind = Kind::kWarning}, format, arguments);
  va_end(arguments);
}

void Trace::Error(const SourceLocation& place, const char* format, ...) const {
  std::va_list arguments;
  va_start(arguments, format);
  Write({.kind = Kind::kError,
         .source_file = place.file_name(),
         .source_line = static_cast<int>(place.line())},
        format, arguments);
  va_end(arguments);
}

void Trace::Write(const ZORSysTrace::Line& line, const char* format, std::va_list arguments) const {
  if (!channel_) return;
  if (!counter_ && !number_ && line.kind != Kind::kError) {
    channel_->WriteV(line, format, arguments);
    return;
  }
  char* text = nullptr;
  if (vasprintf(&text, format, arguments) < 0) return;
  channel_->Write(line, "[%08u]%s", counter_ ? counter_->load() : number_.value_or(0), text);
  std::free(text);
}

}  // namespace http

HRESULT ZORArchReturnHR(const http::Trace& trace, const char* where, const char* what, int code,
                        SourceLocation place) {
  const HRESULT result = http::AsFailure(code);
  trace.Error(place, "\t%s (%s Error 0x%x)", where, what, result);
  return result;
}

HRESULT ZORArchReturnOUTOFMEMORY(const http::Trace& trace, const char* where, const char* what,
                                 SourceLocation place) {
  trace.Error(place, "\t%s (E_OUTOFMEMORY on %s)", where, what);
  return kOutOfMemory;
}

HRESULT ZORArchReturnGetLastError(const http::Trace& trace, const char* where, const char* what,
                                  int error) {
  const HRESULT result = http::AsFailure(error);
  trace.Warning("\t%s (%s Error 0x%x)", where, what, result);
  return result;
}
