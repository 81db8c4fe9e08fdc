#include "engine/schema/modules/status_monitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/text/strings.h"

namespace {

constexpr char kAnnouncement[] = "NoOfFiles";
constexpr std::size_t kFieldsOfAName = 4;
// A script may still be at work on a file that it has just created.
constexpr std::chrono::milliseconds kGraceBeforeDeleting{250};

}  // namespace

ZORInsActionZtDBInstallEventHandler::ZORInsActionZtDBInstallEventHandler(std::string folder,
                                                                         std::size_t schema_count,
                                                                         std::int64_t duration)
    : folder_{std::move(folder)},
      schema_count_{std::max<std::int64_t>(schema_count, 1)},
      duration_{duration} {}

void ZORInsActionZtDBInstallEventHandler::OnTimer() {
  std::vector<std::string> taken;
  try {
    const std::vector<StatusFile> files = ListStatusFiles();
    for (const StatusFile& file : files) {
      if (TakeAnnouncement(file)) taken.push_back(file.path);
    }
    for (const StatusFile& file : files) {
      if (TakeStepOrResult(file)) taken.push_back(file.path);
    }
  } catch (const std::exception&) {
    // A file vanished under the scan. The next poll sees the rest.
  }
  if (!taken.empty()) std::this_thread::sleep_for(kGraceBeforeDeleting);
  for (const std::string& path : taken) std::remove(path.c_str());
  Report();
}

auto ZORInsActionZtDBInstallEventHandler::ListStatusFiles() const -> std::vector<StatusFile> {
  std::vector<StatusFile> files;
  for (ZORInsIO::FindFile entry{folder_, ZORInsIO::Type::File}; !entry.End(); entry.Next()) {
    const auto fields = ZORInsString::Split(entry.GetName(), '=', /*keep_empty=*/false);
    if (fields.size() == kFieldsOfAName) {
      files.push_back({entry.GetPath(), fields[0], fields[1], fields[2], fields[3]});
    }
  }
  return files;
}

bool ZORInsActionZtDBInstallEventHandler::TakeAnnouncement(const StatusFile& file) {
  if (file.kind != kAnnouncement) return false;
  if (const int count = ZORInsString::ToInt(file.text, -1); count >= 0) {
    groups_.try_emplace(file.label, StatusGroup{count, ZORInsIO::GetTime(file.path).changeTime,
                                                kts::ProgressCredit{duration_}});
  }
  return true;
}

bool ZORInsActionZtDBInstallEventHandler::TakeStepOrResult(const StatusFile& file) {
  const auto found = groups_.find(file.label);
  if (file.kind == kAnnouncement || file.ending != "status" || found == groups_.end()) return false;
  StatusGroup& group = found->second;

  if (file.kind == "Result") {
    if (group.succeeded.has_value()) return false;
    group.succeeded = file.text == "Success";
    if (!*group.succeeded) issues_.push_back("  - " + file.text + ": " + file.label);
    return true;
  }
  const int step = ZORInsString::ToInt(file.kind, -1);
  if (!group.IsComplete() && step >= 1 && step <= group.count) group.titles[step] = file.text;
  return true;
}

// Finished groups come first and older ones before newer; a running group holds back the rest.
void ZORInsActionZtDBInstallEventHandler::Report() {
  const auto urgency = [](const Groups::value_type& entry) {
    return std::pair{!entry.second.IsFinished(), entry.second.time};
  };
  while (!groups_.empty()) {
    const auto next = std::ranges::min_element(groups_, {}, urgency);
    auto& [label, group] = *next;
    ReportSteps(label, group);
    if (!group.succeeded.has_value()) return;
    ZORInsAction::ProgressAddInfo((*group.succeeded ? "End of " : "Failure with ") + label);
    groups_.erase(next);
  }
}

void ZORInsActionZtDBInstallEventHandler::ReportSteps(const std::string& label,
                                                      StatusGroup& group) const {
  if (!std::exchange(group.started, true)) ZORInsAction::ProgressAddInfo("Start of " + label);
  while (group.titles.contains(group.reported_steps + 1)) {
    ZORInsAction::ProgressAddInfo(group.titles[++group.reported_steps]);
    group.credit.EarnOneOf(group.count * schema_count_);
  }
}
