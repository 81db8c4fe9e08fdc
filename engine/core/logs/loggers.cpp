#include "engine/core/logs/loggers.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/core/flag_text.h"
#include "engine/core/local_time.h"
#include "engine/core/logs/listener.h"
#include "engine/core/logs/run_logs.h"
#include "engine/core/pipe_server.h"
#include "engine/core/ui/screen_line.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/system_info.h"
#include "setupbase/text/strings.h"
#include "setupbase/xml/outputter.h"

namespace {

using Pipe = ZORInsPipeServerWrapper;
using LogId = ZORInsLoggers::LogId;

constexpr int kDefaultListenerPort = 15741;

std::mutex mutex;  // Guards the two below.
std::unique_ptr<RunLogs> run_logs;
std::unique_ptr<ZORInsLogListener> listener;

// Runs `operation` under the lock. While there are no logs, gives its empty result instead.
template <typename Operation>
auto WithLogs(Operation operation) {
  const std::lock_guard lock{mutex};
  return run_logs ? operation(*run_logs) : std::invoke_result_t<Operation, RunLogs&>();
}

template <typename Operation>
auto WithProcessLog(LogId id, Operation operation) {
  return WithLogs([&](RunLogs& logs) {
    ZORInsLoggerFile* const file = logs.FindProcessLog(id);
    return file ? operation(*file) : std::invoke_result_t<Operation, ZORInsLoggerFile&>();
  });
}

// For the requests whose reply carries no value.
void Forward(const char* request, Pipe::Attributes attributes) {
  Pipe::QueryPipeServer(request, attributes);
}

template <typename Enumeration>
auto NumberFor(Enumeration value) {
  return static_cast<std::underlying_type_t<Enumeration>>(value);
}

// Null unless the environment asks for one. The variable holds a port, or 1 or any word for "on".
std::unique_ptr<ZORInsLogListener> StartListener() {
  const std::string value = ZORInsEnv::GetEnv("ZORAdmInstDebugSocket");
  if (value.empty()) return nullptr;
  const int port = ZORInsString::ToInt(value, 1);
  auto started = std::make_unique<ZORInsLogListener>();
  started->Listen(port == 1 ? kDefaultListenerPort : port);
  return started;
}

}  // namespace

void ZORInsLoggers::StartLoggers() {
  auto new_listener = StartListener();
  auto new_logs = std::make_unique<RunLogs>(GetDateTime());
  if (new_listener && !new_listener->GetClient().empty()) {
    new_logs->WriteLine(Everything,
                        MakeHeader("Log listener client: " + new_listener->GetClient()));
  }
  const std::lock_guard lock{mutex};
  listener = std::move(new_listener);
  run_logs = std::move(new_logs);
}

void ZORInsLoggers::StopLoggers() {
  const std::lock_guard lock{mutex};
  listener.reset();
  run_logs.reset();
}

void ZORInsLoggers::KeepLogs() {
  WithLogs([](RunLogs& logs) {
    if (logs.KeepInPlace()) {
      SayOnScreen("Logs are located in \"" + logs.GetFolder().GetPath() + '"');
    }
  });
}

bool ZORInsLoggers::IsLoggerEnabled(Type log) {
  if (Pipe::HasPipeServer()) {
    return IsTrueText(Pipe::QueryPipeServer("LoggersIsLoggerEnabled", {{"type", NumberFor(log)}}));
  }
  return WithLogs([&](RunLogs& logs) { return logs.IsEnabled(log); });
}

void ZORInsLoggers::LogLine(Type log, const std::string& line) {
  if (Pipe::HasPipeServer()) {
    return Forward("LoggersLogLine", {{"type", NumberFor(log)}, {"message", line}});
  }
  WithLogs([&](RunLogs& logs) { logs.WriteLine(log, line); });
}

void ZORInsLoggers::LogLineOrThrow(Type log, const std::string& line, bool synced) {
  if (Pipe::HasPipeServer()) {
    return Forward("LoggersLogLine", {{"type", NumberFor(log)}, {"message", line}});
  }
  const std::string failure = WithLogs([&](RunLogs& logs) {
    const char* call = "write";
    if (logs.WriteLine(log, line) && (!synced || (call = "fsync", logs.Sync(log)))) {
      return std::string{};
    }
    const std::string& path = logs.GetPath(log);
    return "Cannot write into " + path + " (" + call + " " + path + ": " +
           ZORInsSys::GetErrnoMessage(errno) + ")";
  });
  if (!failure.empty()) throw std::runtime_error{failure};
}

std::string ZORInsLoggers::GetLogPath(Type log) {
  if (Pipe::HasPipeServer()) {
    return Pipe::QueryPipeServer("LoggersGetLogPath", {{"type", NumberFor(log)}});
  }
  return WithLogs([&](RunLogs& logs) { return logs.GetPath(log); });
}

LogId ZORInsLoggers::CreateFileLogger(const std::string& file_name) {
  if (Pipe::HasPipeServer()) {
    return LogId{Pipe::to_size_t(
        Pipe::QueryPipeServer("LoggersCreateFileLogger", {{"filename", file_name}}))};
  }
  const std::lock_guard lock{mutex};
  return run_logs ? run_logs->AddProcessLog(file_name) : LogId::kNone;
}

void ZORInsLoggers::CloseFileLogger(LogId log) {
  if (Pipe::HasPipeServer()) return Forward("CloseFileLogger", {{"id", NumberFor(log)}});
  WithProcessLog(log, [](ZORInsLoggerFile& file) { file.Close(); });
}

void ZORInsLoggers::LogLine(LogId log, const std::string& line) {
  if (Pipe::HasPipeServer()) {
    return Forward("LoggersLogLineId", {{"id", NumberFor(log)}, {"message", line}});
  }
  WithProcessLog(log, [&](ZORInsLoggerFile& file) { file.WriteLine(line); });
}

void ZORInsLoggers::LogMessage(LogId log, const std::string& text) {
  if (Pipe::HasPipeServer()) {
    return Forward("LoggersLogMessageId", {{"id", NumberFor(log)}, {"message", text}});
  }
  WithProcessLog(log, [&](ZORInsLoggerFile& file) { file.Write(text); });
}

std::string ZORInsLoggers::GetLogPath(LogId log) {
  if (Pipe::HasPipeServer()) {
    return Pipe::QueryPipeServer("LoggersGetLogPathId", {{"id", NumberFor(log)}});
  }
  return WithProcessLog(log, [](ZORInsLoggerFile& file) { return file.GetPath(); });
}

void ZORInsLoggers::ChangePath(const ZORInsIO::Path& folder) {
  Pipe::FunctionNotImplemented();
  WithLogs([&](RunLogs& logs) {
    std::string failure = logs.MoveFolder(folder);
    while (!failure.empty() && std::isspace(static_cast<unsigned char>(failure.back()))) {
      failure.pop_back();
    }
    std::string line = "Logs are located in \"" + logs.GetFolder().GetPath() + '"';
    // They lose nothing of the run where they are, but the administrator looks for them elsewhere.
    if (!failure.empty()) {
      line += ": they could not be moved to \"" + folder.GetPath() + "\" (" + failure + ")";
      logs.WriteLine(Errors, line);
    }
    SayOnScreen(line);
  });
}

void ZORInsLoggers::ChangePath(Type log, const ZORInsIO::Path& folder) {
  Pipe::FunctionNotImplemented();
  WithLogs([&](RunLogs& logs) { logs.MoveLog(log, folder, /*keep_source=*/false); });
}

std::string ZORInsLoggers::CopyToPath(Type log, const ZORInsIO::Path& folder) {
  Pipe::FunctionNotImplemented();
  return WithLogs([&](RunLogs& logs) { return logs.MoveLog(log, folder, /*keep_source=*/true); });
}

std::string ZORInsLoggers::GetLogFolder() {
  return WithLogs([](RunLogs& logs) { return logs.GetFolder().GetPath(); });
}

std::string ZORInsLoggers::GetInstallTempDirectory() {
  if (Pipe::HasPipeServer()) return Pipe::QueryPipeServer("LoggersGetInstallTempDirectory");
  return WithLogs([](RunLogs& logs) { return logs.GetTempDirectory().GetPath(); });
}

std::string ZORInsLoggers::GetCreationTime() {
  Pipe::FunctionNotImplemented();
  return WithLogs([](RunLogs& logs) { return logs.GetCreationTime(); });
}

std::string ZORInsLoggers::GetUniqueId() {
  if (Pipe::HasPipeServer()) return Pipe::QueryPipeServer("LoggersGetUniqueId");
  return WithLogs([](RunLogs& logs) { return logs.NextTraceNumber(); });
}

std::string ZORInsLoggers::GetDateTime() {
  return FormatLocalTime(std::chrono::system_clock::now(), "%Y%m%dT%H%M%S%z");
}

std::string ZORInsLoggers::MakeHeader(const std::string& text) {
  return GetDateTime() + "| " + text;
}

bool ZORInsLoggers::IsSocketEnabled() {
  const std::lock_guard lock{mutex};
  return listener != nullptr;
}

void ZORInsLoggers::SendToSocket(const XML::Element& element) {
  Pipe::FunctionNotImplemented();
  const std::lock_guard lock{mutex};
  if (listener) listener->Send(XML::Outputter{}.ToString(element));
}
