#include "system/trace/trace.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "system/trace/configuration.h"
#include "system/trace/destination.h"
#include "system/trace/time_stamp.h"

namespace {

// Lines are written without this mutex: a writer holds its destination alive instead.
struct ManagerState {
  std::mutex mutex;
  std::vector<std::shared_ptr<ZORSysTraceObjBase>> destinations;  // Empty until started.
};

// Never destroyed, so that exit handlers can trace.
ManagerState& State() {
  static auto& state = *new ManagerState;
  return state;
}

// Empty on a formatting error.
[[gnu::format(printf, 1, 0)]] std::string FormatV(const char* format, std::va_list arguments) {
  std::va_list measured;
  va_copy(measured, arguments);
  const int size = std::vsnprintf(nullptr, 0, format, measured);
  va_end(measured);
  if (size <= 0) return {};
  std::string text(size, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::string text = FormatV(format, arguments);
  va_end(arguments);
  return text;
}

std::string_view TagOf(ZORSysTrace::Kind kind) {
  switch (kind) {
    case ZORSysTrace::Kind::kInfo:
      return "[I]";
    case ZORSysTrace::Kind::kDebug:
      return "[D]";
    case ZORSysTrace::Kind::kWarning:
      return "[W]";
    case ZORSysTrace::Kind::kError:
      return "[E]";
  }
  return {};
}

std::string Prefix(const std::string& trace_name, const ZORSysTrace::Line& line, bool local_time) {
  std::string prefix = TraceLineStamp(local_time);
  prefix += Format("[%s][%016lX]", trace_name.c_str(), pthread_self());
  if (line.level != 0) prefix += Format("[%08x]", line.level);
  if (line.source_file) prefix += Format("(%s : %d)", line.source_file, line.source_line);
  return prefix + ' ';
}

}  // namespace

ZORSysTrace::ZORSysTrace(std::string name, std::weak_ptr<ZORSysTraceObjBase> destination)
    : name_{std::move(name)}, destination_{std::move(destination)} {}

int ZORSysTrace::Info(const char* format, ...) const {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = WriteV({Kind::kInfo}, format, arguments);
  va_end(arguments);
  return result;
}

int ZORSysTrace::Debug(const char* format, ...) const {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = WriteV({Kind::kDebug}, format, arguments);
  va_end(arguments);
  return result;
}

int ZORSysTrace::Warning(const char* format, ...) const {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = WriteV({Kind::kWarning}, format, arguments);
  va_end(arguments);
  return result;
}

int ZORSysTrace::Error(const char* source_file, int source_line, const char* format, ...) const {
  const Line line{.kind = Kind::kError, .source_file = source_file, .source_line = source_line};
  std::va_list arguments;
  va_start(arguments, format);
  const int result = WriteV(line, format, arguments);
  va_end(arguments);
  return result;
}

int ZORSysTrace::Write(const Line& line, const char* format, ...) const {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = WriteV(line, format, arguments);
  va_end(arguments);
  return result;
}

int ZORSysTrace::WriteV(const Line& line, const char* format, std::va_list arguments) const {
  const std::shared_ptr<ZORSysTraceObjBase> destination = destination_.lock();
  if (!destination || !format) return -1;
  const ZORSysTraceSettings& settings = destination->settings();
  if (!settings.active || line.level < settings.lower_level || line.level >= settings.upper_level)
    return -1;

  const std::string message = FormatV(format, arguments);
  if (message.empty()) return -1;
  std::string text = Prefix(name_, line, settings.local_time) + message;
  if (line.line_end) text += '\n';
  return destination->Write(TagOf(line.kind), text) ? 0 : -1;
}

int ZORSysTraceManager::Start(const char* configuration, int* ran) {
  ManagerState& state = State();
  const std::lock_guard lock{state.mutex};
  if (!state.destinations.empty()) return 0;
  if (ran) *ran = 1;

  ZORSysTraceConfiguration routes;
  routes.Read(configuration);
  int result = 0;
  for (const ZORSysTraceSettings& settings : routes.destinations()) {
    state.destinations.push_back(ZORSysTraceObjBase::Create(settings));
    if (!state.destinations.back()->Open()) result = -1;
  }
  return result;
}

void ZORSysTraceManager::Destroy() {
  const std::lock_guard lock{State().mutex};
  State().destinations.clear();
}

std::unique_ptr<ZORSysTrace> ZORSysTraceManager::CreateTrace(const char* name) {
  if (!name || *name == '\0') name = kCommonTraceName;
  Start();
  const std::lock_guard lock{State().mutex};
  for (const auto& destination : State().destinations)
    if (destination->settings().Holds(name))
      return std::unique_ptr<ZORSysTrace>{new ZORSysTrace{name, destination}};
  return nullptr;
}

void ZORSysTraceCreate__(ZORSysTrace** holder, const char* name) {
  if (!holder) return;
  std::unique_ptr<ZORSysTrace> trace = ZORSysTraceManager::CreateTrace(name);
  ZORSysTrace* empty = nullptr;
  if (trace && std::atomic_ref{*holder}.compare_exchange_strong(empty, trace.get()))
    trace.release();
}

void ZORSysTraceDestroy__(ZORSysTrace** holder) {
  if (holder) delete std::atomic_ref{*holder}.exchange(nullptr);
}
