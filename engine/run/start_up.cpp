// The first step of every run: the start-up report, the installation state and the given answers.

#include <sys/utsname.h>

#include <string>

#include "engine/core/logs/loggers.h"
#include "engine/core/passwords.h"
#include "engine/core/ui/communication.h"
#include "engine/media/state/db.h"
#include "engine/run/run_loop.h"
#include "platform/build_id.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/system_info.h"
#include "webclient/protocol/secrets.h"

namespace {

void Report(const std::string& label, const std::string& value) {
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything, "  " + label + ": " + value);
}

std::string DescribeKernel() {
  utsname kernel{};
  uname(&kernel);
  return std::string{kernel.sysname} + ' ' + kernel.release + ' ' + kernel.version + ' ' +
         kernel.machine;
}

void WriteStartUpReport(const std::string& media_folder) {
  if (!ZORInsLoggers::IsLoggerEnabled(ZORInsLoggers::Everything)) return;
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything, ZORInsLoggers::MakeHeader("Startup infos"));
  Report("Installer location", ZORInsEnv::GetEnv("VEKInstallPath"));
  if (const std::string external = ZORInsEnv::GetEnv("VEKInstaller"); !external.empty()) {
    Report("External installer in use", external);
  }
  Report("Media location", media_folder);
  Report("Hostname", ZORInsSys::GetHostname());
  Report("UI is admin", ZORInsSys::IsAdmin() ? "yes" : "no");
  Report("RW4GROUP build id", ZORSysGetBuildIdString());
  Report("OS infos", DescribeKernel());
}

void LogEnvironment() {
  if (!ZORInsLoggers::IsLoggerEnabled(ZORInsLoggers::Env)) return;
  for (const std::string& entry : ZORInsSys::GetEnvironment()) {
    // These answer panels, and no media is loaded yet that could tell which ones are passwords.
    const std::string name = entry.substr(0, entry.find('='));
    const bool is_answer = name.find("ZORAdmTUIValue_") != std::string::npos;
    ZORInsLoggers::LogLine(ZORInsLoggers::Env,
                           is_answer ? HideAssignedValue(entry) : http::HideInUrls(entry));
  }
}

}  // namespace

ZORInsLoop::State ZORInsLoop::Initialize() {
  if (!command_line_.error.empty()) return DisplayModalDialog(command_line_.error, kModule.Error());
  WriteStartUpReport(command_line_.media_folder);
  LogEnvironment();

  ZORInsDB::SetInstance(CreateInstallationState());
  ZORInsDB* const db = ZORInsDB::GetInstance();
  if (!db) return DisplayModalDialog("DB was not initialized.", kModule.Fatal());
  Report("UI mode", db->GetUISuffix());

  if (!command_line_.report_file.empty()) {
    db->SetXMLReportPath(command_line_.report_file);
    // Before anything is done that the report could not tell of.
    if (!db->WriteXMLReport()) return TellOfUnwrittenReport(*db);
  }
  if (command_line_.silent) db->SetSilent();
  return command_line_.cache_folder.empty() ? LoadAnswers(*db) : FillCache(*db);
}

std::unique_ptr<ZORInsDB> ZORInsLoop::CreateInstallationState() {
  const ZORInsEnum::UIMode ui_mode = ZORInsCommunication::GetInstance().uiMode;
  const bool uninstall = !command_line_.uninstalled_target.empty();
  const bool manage = !command_line_.managed_target.empty();
  if (!uninstall && !manage && !command_line_.reconfigure) {
    return ZORInsDB::InitForInstall(command_line_.media_folder, ui_mode);
  }

  default_actions_done_ = true;
  remove_files_done_ = !uninstall;
  auto db = std::make_unique<ZORInsDB>(ui_mode);
  if (uninstall) {
    db->InitForUninstall(command_line_.uninstalled_target);
  } else if (manage) {
    db->InitForSoftwareMgt(command_line_.managed_target);
  } else {
    db->InitForReconfigure(command_line_.media_folder);
  }
  return db;
}

ZORInsLoop::State ZORInsLoop::LoadAnswers(ZORInsDB& db) const {
  // The first fixed answer to a question wins, so this is also the order of precedence.
  if (!command_line_.answers.empty()) db.SetCommandLineValues(command_line_.answers);
  const struct {
    const std::string& path;
    bool (ZORInsDB::*load)(const std::string&);
    const char* failure;
  } files[] = {
      {command_line_.answers_text_file, &ZORInsDB::LoadValuesTextFile,
       "Failed to read variables list file."},
      {command_line_.intentions_file, &ZORInsDB::LoadUserIntentionsFile,
       "Failed to initialize silent install."},
      {command_line_.answers_xml_file, &ZORInsDB::LoadValuesXMLFile,
       "Failed to initialize installer from AM."},
  };
  for (const auto& [path, load, failure] : files) {
    if (!path.empty() && !(db.*load)(path)) return DisplayModalDialog(failure, kModule.Error());
  }
  return State::kGoOn;
}
