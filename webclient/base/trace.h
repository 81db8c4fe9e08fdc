// The trace channels of the HTTP client, and the functions through which its failures return.
#pragma once

#include <atomic>
#include <cstdarg>
#include <memory>
#include <optional>

#include "system/result.h"
#include "system/trace/source_location.h"
#include "system/trace/trace.h"

namespace http {

// Writes nothing unless the configuration enables the channel. Texts that may hold a secret go
// through webclient/protocol/secrets.h first.
class Trace {
 public:
  static constexpr char kMainChannel[] = "HTTPARCH";

  // Lines begin with "[%08u]" and a driver number: a fixed one, or the counter's current value.
  explicit Trace(unsigned number, const char* channel = kMainChannel);
  explicit Trace(const std::atomic<unsigned>& counter, const char* channel = kMainChannel);
  // Lines carry no number, except those of errors.
  explicit Trace(const char* channel);

  explicit operator bool() const { return channel_ != nullptr; }

  [[gnu::format(printf, 2, 3)]] void Info(const char* format, ...) const;
  [[gnu::format(printf, 2, 3)]] void Warning(const char* format, ...) const;
  [[gnu::format(printf, 3, 4)]] void Error(const SourceLocation& place, const char* format,
                                           ...) const;

 private:
  [[gnu::format(printf, 3, 0)]] void Write(const ZORSysTrace::Line& line, const char* format,
                                           std::va_list arguments) const;

  std::unique_ptr<ZORSysTrace> channel_;
  std::optional<unsigned> number_;
  const std::atomic<unsigned>* counter_ = nullptr;
};

// The place of the call, for Trace::Error.
inline SourceLocation Here(SourceLocation place = SourceLocation::current()) { return place; }

}  // namespace http

// Each traces the failure and returns its code; a positive `code` is a system error number.
HRESULT ZORArchReturnHR(const http::Trace& trace, const char* where, const char* what, int code,
                        SourceLocation place = SourceLocation::current());
HRESULT ZORArchReturnOUTOFMEMORY(const http::Trace& trace, const char* where, const char* what,
                                 SourceLocation place = SourceLocation::current());
HRESULT ZORArchReturnGetLastError(const http::Trace& trace, const char* where, const char* what,
                                  int error);
