// How a software-management operation tells the administrator what happened.
#pragma once

#include <exception>
#include <string>
#include <vector>

class ZORInsAction;

// A `suffix` names a catalog text of the action, which must outlive this object.
class ManagementOutcome {
 public:
  explicit ManagementOutcome(const ZORInsAction& action) : action_{action} {}

  // A line of the result panel.
  void Tell(const std::string& suffix, const std::vector<std::string>& parameters = {}) const;

  // These three note a failure: on the panel and in the errors log, or in the log alone.
  void Fail(const std::string& suffix, const std::vector<std::string>& parameters = {});
  void FailWithLine(const std::string& line);
  void LogFailure(const std::string& line);
  // A failure that leaves what this operation itself does whole, such as that of an action that it
  // runs: on the panel and in the errors log. HasFailed stays as it was.
  void FailBeside(const std::string& suffix, const std::vector<std::string>& parameters);
  // Moves the messages of the error queue into the errors log: no dialog will come for them.
  void LogQueuedFailures();
  // The messages of the error queue as one line, for a panel that shows no dialog; empties it.
  static std::string TakeQueuedFailures();

  bool HasFailed() const { return failed_; }
  // Ends the failures in the errors log with a header.
  static void CloseLogSection(const std::string& header);

 private:
  const ZORInsAction& action_;
  bool failed_ = false;
};

// The text of `error` without its final line feed.
std::string ReasonOf(const std::exception& error);
