// The logs of a run, and the listener that can follow a run over TCP.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace XML {
class Element;
}
namespace ZORInsIO {
class Path;
}

// All logs lie in one folder, which starts under the temporary folder and later moves into the
// installation. Every operation is safe on any thread. Before StartLoggers and after StopLoggers,
// writes are dropped and queries answer empty or false.
class ZORInsLoggers {
 public:
  // Lines of Actions and Errors are copied into Everything.
  enum class Type { Everything = 0, Actions = 1, Env = 2, Errors = 3, Journal = 4 };
  using enum Type;

  // One log of a child process. Operations on kNone do nothing.
  enum class LogId : std::size_t { kNone = std::numeric_limits<std::size_t>::max() };

  // Reads the ZORAdmInstDebug* switches. With the listener on, waits until its client connects.
  // Throws when the log folder cannot be created.
  static void StartLoggers();
  // Logs that never left the temporary folder are removed, unless KeepLogs was called.
  static void StopLoggers();
  // For a run that failed before its logs had a place: they stay in the temporary folder, which is
  // named on standard output.
  static void KeepLogs();

  static bool IsLoggerEnabled(Type log);
  // Flushes, so that a crash loses no line. A failed write is not reported.
  static void LogLine(Type log, const std::string& line);
  // As LogLine, for a log that a later run reads: throws std::runtime_error, naming the file, the
  // call and the system's words, when the line did not reach the file, or, when `synced`, the disk.
  static void LogLineOrThrow(Type log, const std::string& line, bool synced = false);
  // Empty when the log has no file.
  static std::string GetLogPath(Type log);

  static LogId CreateFileLogger(const std::string& file_name);
  static void CloseFileLogger(LogId log);
  static void LogLine(LogId log, const std::string& line);
  // Writes `text` as it is, without a line feed.
  static void LogMessage(LogId log, const std::string& text);
  static std::string GetLogPath(LogId log);

  // Moves the log folder to `folder`, or to "<folder>_2" and so on when that exists, and says so on
  // standard output. When the move fails the logs go on where they were, and the line says why.
  static void ChangePath(const ZORInsIO::Path& folder);
  // Moves one log's file into `folder`. The whole file is at one of the two places at every moment.
  // Throws when the move fails; the log then goes on where it was.
  static void ChangePath(Type log, const ZORInsIO::Path& folder);
  // As ChangePath, but the file at the old place stays until the caller deletes it, so that it
  // keeps its meaning there until what replaces it is in place. Gives its path; empty when the
  // log was in `folder` already.
  static std::string CopyToPath(Type log, const ZORInsIO::Path& folder);

  static std::string GetLogFolder();
  // The folder "tmp" inside the log folder.
  static std::string GetInstallTempDirectory();
  // GetDateTime() at the start of the run.
  static std::string GetCreationTime();
  // "0001", "0002" and so on: names the logs of one child process.
  static std::string GetUniqueId();

  // The local time as "20240131T235959+0100".
  static std::string GetDateTime();
  // The line that opens a block: the time, "| " and `text`.
  static std::string MakeHeader(const std::string& text);

  // Callers build an element for the listener only when this is true.
  static bool IsSocketEnabled();
  static void SendToSocket(const XML::Element& element);
};
