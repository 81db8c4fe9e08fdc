// The last step of a run that was not left early: the summary, final actions and the return code.

#include "engine/controllers/status/finish.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/actions/journal/journal.h"
#include "engine/core/exception.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/screen_line.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/media/state/statistics.h"
#include "engine/run/run_loop.h"
#include "engine/vocabulary/reserved_names.h"

namespace {

using ZORInsEnum::InstallMode;
using ZORInsEnum::ResultStatus;
using ZORInsEnum::ReturnCode;

constexpr unsigned kFinishSite = 957;

void LogBlock(ZORInsLoggers::Type log, const std::string& header, const std::string& indent,
              const std::vector<std::string>& lines) {
  ZORInsLoggers::LogLine(log, ZORInsLoggers::MakeHeader(header));
  for (const std::string& line : lines) ZORInsLoggers::LogLine(log, indent + line);
}

// A failure that was ignored still fails the run.
void AccountForFailedActions(ZORInsDB& db) {
  const std::vector<std::string> keys = db.GetJournal().GetFailedActionKeys();
  if (keys.empty()) return;
  if (db.GetResultStatus() == ResultStatus::kSuccess) db.SetResultStatus(ResultStatus::kErrors);
  LogBlock(ZORInsLoggers::Errors, "Failed error ids:", "- ", keys);
}

void RecordSummary(const ZORInsControllerFinish& panel) {
  ZORInsStatistics& statistics = ZORInsStatistics::GetInstance();
  for (const auto& product : panel.GetNewComponents()) {
    statistics.AddInstalledProduct(product.feature);
  }
  for (const auto& product : panel.GetComponentsIncludedByDependency()) {
    statistics.AddPrerequisiteProduct(product.feature);
  }
  for (const auto& content : panel.GetExtraContent()) statistics.AddExtraContent(content.feature);

  std::vector<std::string> lines = panel.GetLabels();
  for (const std::string& line : panel.GetContent()) lines.push_back(line);
  LogBlock(ZORInsLoggers::Everything, "Finish panel", "  ", lines);
}

// A silent run shows no finish panel, but its screen, like a script's log, ends with what it says.
std::string Summarize(const ZORInsControllerFinish& panel) {
  std::string summary = '\n' + panel.GetTitle() + '\n';
  for (const std::string& line : panel.GetLabels()) {
    if (!line.empty()) summary += "  " + line + '\n';
  }
  return summary;
}

// A fix for a single level keeps the backups of the level below for good, which the administrator
// must not learn only from a refused commit.
void TellIfUncommittable(const ZORInsDB& db) {
  const ZORInsVersion& level = db.GetMedia()->GetLevel();
  if (db.GetInstallMode() != InstallMode::Upgrade || level.Get(LevelNumber::kPinPoint) == 0) return;
  const std::string line = EngineMessage("Install.PinPointUpgrade", {level.GetText()});
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
  SayOnScreen(line);
}

}  // namespace

ZORInsLoop::State ZORInsLoop::Finish() {
  ZORInsDB& db = ZORInsDB::Require(kModule, kFinishSite);
  ZORInsStatistics& statistics = ZORInsStatistics::GetInstance();
  statistics.SetEndInstall();
  db.SetFinished();

  AccountForFailedActions(db);
  if (db.GetResultStatus() == ResultStatus::kSuccess) TellIfUncommittable(db);
  if (db.GetInstallMode() != InstallMode::Uninstall) ShowFinishPanel(db);
  db.GetMedia()->RegisterVariables();
  if (db.GetResultStatus() == ResultStatus::kSuccess) ExecuteFinalActions(db);

  if (db.GetResultStatus() == ResultStatus::kSuccess) {
    ZORInsCommunication::GetInstance().returnCode = ReturnCode::kSuccess;
  } else {
    SetReturnCodeIfUnset(ReturnCode::kFailed);
  }
  statistics.Send();
  return State::kEnd;
}

void ZORInsLoop::ShowFinishPanel(ZORInsDB& db) {
  const auto variable = db.GetMedia()->GetVariable(kFinishPanelVariable);
  if (!variable) return;
  const std::shared_ptr<ZORInsController> controller = ZORInsController::CreateController(variable);
  const auto* panel = dynamic_cast<const ZORInsControllerFinish*>(controller.get());
  if (db.GetResultStatus() != ResultStatus::kAborted) {
    if (!panel) throw ZORInsError::NullPointerException{kModule, kFinishSite};
    RecordSummary(*panel);
    if (db.IsSilent()) summary_ = Summarize(*panel);
  }
  // One that asks nothing waits for the records, so that it never tells of a run whose records
  // then fail. Its answers go into them otherwise.
  if (!db.IsSilent() && panel && panel->GetItems().empty()) {
    closing_panel_ = controller;
    return;
  }
  // Whatever the answer, there is no step to go to.
  ShowControllers({controller});
}

void ZORInsLoop::ShowClosingPanel() {
  if (!closing_panel_) return;
  try {
    ShowControllers({std::exchange(closing_panel_, nullptr)});
  } catch (const std::exception& error) {
    // The records are written: what the panel would tell has happened.
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors, error.what());
  }
}

// The summary was taken at the finish panel; a failure after it, such as a journal that could not
// be written, has been told instead and leaves nothing to sum up.
void ZORInsLoop::PrintSummary() const {
  if (summary_.empty()) return;
  const ZORInsDB* const db = ZORInsDB::GetInstance();
  const ReturnCode code = ZORInsCommunication::GetInstance().returnCode;
  if (db && db->GetResultStatus() != ResultStatus::kSuccess) return;
  if (code != ReturnCode::kSuccess) return;
  // It ends with its own line end.
  SayOnScreen(std::string_view{summary_}.substr(0, summary_.size() - 1));
}

// Those that the answers of the finish panel have made due.
void ZORInsLoop::ExecuteFinalActions(ZORInsDB& db) {
  const std::shared_ptr<ZORInsMedia> media = db.GetMedia();
  const ActionList actions = media->CollectActions(Phase::kNormal);
  if (actions.empty()) return;
  if (ExecuteActions(actions) == State::kAbort) db.SetResultStatus(ResultStatus::kAborted);
  AccountForFailedActions(db);
}
