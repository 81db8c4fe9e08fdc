// What a run installed and when, for the log and for the monitoring service.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <utility>

// Engine thread only, except AddInstalledCAF.
class ZORInsStatistics {
 public:
  using Clock = std::chrono::system_clock;

  static ZORInsStatistics& GetInstance();

  void AddInstalledCAF() { ++installed_archives_; }
  void SetExtraContentSelected(bool selected) { extra_content_selected_ = selected; }
  void SetBeginInstall() { begin_install_ = Clock::now(); }
  void SetEndInstall() { end_install_ = Clock::now(); }
  void AddInstalledProduct(std::string name) { installed_products_.insert(std::move(name)); }
  void AddPrerequisiteProduct(std::string name) { prerequisites_.insert(std::move(name)); }
  void AddExtraContent(std::string name) { extra_contents_.insert(std::move(name)); }

  // Writes the record to the Everything log and posts it to the service that the environment
  // names, if any. A failed post changes nothing in the run.
  void Send() const;

 private:
  void Log(const std::string& url, const std::string& install_id, Clock::time_point closing) const;
  std::string MakeRequest(const std::string& install_id, Clock::time_point closing) const;

  std::atomic<int> installed_archives_ = 0;
  std::optional<bool> extra_content_selected_;  // Empty when the choice was never offered.
  Clock::time_point begin_install_;
  Clock::time_point end_install_;
  std::set<std::string> installed_products_;
  std::set<std::string> prerequisites_;
  std::set<std::string> extra_contents_;
};
