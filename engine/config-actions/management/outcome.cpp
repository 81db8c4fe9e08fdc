#include "engine/config-actions/management/outcome.h"

#include "engine/actions/action.h"
#include "engine/core/error_queue.h"
#include "engine/core/logs/loggers.h"
#include "engine/vocabulary/reserved_names.h"

void ManagementOutcome::Tell(const std::string& suffix,
                             const std::vector<std::string>& parameters) const {
  action_.AddToResume(kSoftwareMgtResumeVariable, action_.GetMessage(suffix, parameters));
}

// A line that sends the reader to Errors.log has a variant of its own for Errors.log itself.
void ManagementOutcome::Fail(const std::string& suffix,
                             const std::vector<std::string>& parameters) {
  const std::string line = action_.GetMessage(suffix, parameters);
  bool found = false;
  const std::string logged = action_.GetMessage(suffix + ".Log", parameters, &found);
  action_.AddToResume(kSoftwareMgtResumeVariable, line);
  LogFailure(found ? logged : line);
}

void ManagementOutcome::FailWithLine(const std::string& line) {
  action_.AddToResume(kSoftwareMgtResumeVariable, line);
  LogFailure(line);
}

void ManagementOutcome::LogFailure(const std::string& line) {
  ZORInsLoggers::LogLine(ZORInsLoggers::Errors, line);
  failed_ = true;
}

void ManagementOutcome::FailBeside(const std::string& suffix,
                                   const std::vector<std::string>& parameters) {
  const std::string line = action_.GetMessage(suffix, parameters);
  action_.AddToResume(kSoftwareMgtResumeVariable, line);
  ZORInsLoggers::LogLine(ZORInsLoggers::Errors, line);
}

std::string ManagementOutcome::TakeQueuedFailures() {
  std::string line;
  for (const auto& item : ZORInsErrorQueue::GetIterator()) {
    for (char character : item.message) {
      if (character == '\n') character = ' ';
      line += character;
    }
    while (line.ends_with(' ')) line.pop_back();
    if (!line.empty() && !line.ends_with('.') && !line.ends_with(':')) line += '.';
    line += ' ';
  }
  ZORInsErrorQueue::Clear();
  if (!line.empty()) line.pop_back();
  return line;
}

void ManagementOutcome::LogQueuedFailures() {
  for (const auto& item : ZORInsErrorQueue::GetIterator()) LogFailure(item.message);
  ZORInsErrorQueue::Clear();
}

void ManagementOutcome::CloseLogSection(const std::string& header) {
  ZORInsLoggers::LogLine(ZORInsLoggers::Errors, ZORInsLoggers::MakeHeader(header));
}

std::string ReasonOf(const std::exception& error) {
  std::string reason = error.what();
  if (reason.ends_with('\n')) reason.pop_back();
  return reason;
}
