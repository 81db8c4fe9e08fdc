#include "system/nls/nls_trace.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>

#include "system/app/environment.h"

namespace {

bool IsTracing() {
  // No guarded static: looking the variable up may convert text, and so come back here.
  enum class Switch { kUnknown, kOff, kOn };
  static constinit std::atomic<Switch> state = Switch::kUnknown;
  if (state == Switch::kUnknown)
    state = ZORGetEnvInt("ZORSysNLSCoreTrace", nullptr) ? Switch::kOn : Switch::kOff;
  return state == Switch::kOn;
}

}  // namespace

void ZORSysNLSTrace(std::FILE* stream, const char* format, ...) {
  if (!IsTracing()) return;
  std::va_list arguments;
  va_start(arguments, format);
  flockfile(stream);
  std::fprintf(stream, "[PID:%u]", static_cast<unsigned>(getpid()));
  std::vfprintf(stream, format, arguments);
  std::fputc('\n', stream);
  std::fflush(stream);
  funlockfile(stream);
  va_end(arguments);
}
