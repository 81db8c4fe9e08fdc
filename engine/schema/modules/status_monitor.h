// Follows a module's install script through the status files that it creates.
//
// Only their names count. The fields are separated by "=":
//
//   NoOfFiles=<count>=<label>=...     announces a group of steps
//   <step>=<title>=<label>=status     a step, counted from 1, has begun
//   Result=<outcome>=<label>=status   the group has ended; any outcome but "Success" is an issue
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/process/launcher.h"
#include "engine/schema/query_tool/progress_credit.h"

class ZORInsActionZtDBInstallEventHandler final : public ZORInsProcessLauncherEventHandler {
 public:
  // `duration`, in milliseconds, is shared among the schemas.
  ZORInsActionZtDBInstallEventHandler(std::string folder, std::size_t schema_count,
                                      std::int64_t duration);

  // Reports what the status files tell, and deletes those that it has taken in.
  void OnTimer() override;

  // One line for each group that failed.
  const std::vector<std::string>& GetIssues() const { return issues_; }

 private:
  struct StatusGroup {
    bool IsComplete() const { return std::ssize(titles) == count; }
    bool IsFinished() const { return IsComplete() && succeeded.has_value(); }

    int count;
    long time;
    kts::ProgressCredit credit;
    std::map<int, std::string> titles{};  // By step.
    int reported_steps = 0;
    bool started = false;
    std::optional<bool> succeeded{};
  };
  using Groups = std::map<std::string, StatusGroup>;

  struct StatusFile {
    std::string path;
    std::string kind;
    std::string text;
    std::string label;
    std::string ending;
  };

  std::vector<StatusFile> ListStatusFiles() const;
  // Both return whether the file was taken in.
  bool TakeAnnouncement(const StatusFile& file);
  bool TakeStepOrResult(const StatusFile& file);
  void Report();
  void ReportSteps(const std::string& label, StatusGroup& group) const;

  std::string folder_;
  std::int64_t schema_count_;
  std::int64_t duration_;
  Groups groups_;
  std::vector<std::string> issues_;
};
