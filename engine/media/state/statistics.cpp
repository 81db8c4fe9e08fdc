#include "engine/media/state/statistics.h"

#include <cstdint>
#include <memory>

#include "engine/core/flag_text.h"
#include "engine/core/install_mode_names.h"
#include "engine/core/local_time.h"
#include "engine/core/logs/loggers.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "setupbase/io/environment.h"
#include "setupbase/json/driver.h"
#include "webclient/client.h"
#include "webclient/protocol/secrets.h"

namespace {

using JSON::Driver;
using TimePoint = ZORInsStatistics::Clock::time_point;

// The service expects the figures of a downloader, which this engine never runs.
constexpr int kDownloadedArchives = 0;
constexpr TimePoint kNever{};

// The value every sender of these figures has always set. The client only stores it: certificates
// are checked whatever it says.
constexpr std::uint32_t kSecurityFlags = 0xF380;
constexpr std::uint32_t kTimeoutMilliseconds = 30'000;

std::string FormatTime(TimePoint time) { return FormatLocalTime(time, "%FT%T%z"); }

void LogLine(const std::string& line) { ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line); }

std::shared_ptr<JSON::Value> TextOrNull(std::string text) {
  return Driver::CreateString(std::move(text), /*empty_is_null=*/true);
}

void AddRecord(Driver& json, const char* key, const char* type,
               std::shared_ptr<JSON::Value> value) {
  json.AddToArray(Driver::CreateObject());
  json.AddToObject("key", TextOrNull(key));
  json.AddToObject("type", TextOrNull(type));
  json.AddToObject("value", std::move(value));
  json.CloseCurrentValue();
}

void AddText(Driver& json, const char* key, std::string text) {
  AddRecord(json, key, "string", TextOrNull(std::move(text)));
}

void AddCount(Driver& json, const char* key, int count) {
  AddRecord(json, key, "integer", Driver::CreateNumber(count));
}

void AddTime(Driver& json, const char* key, TimePoint time) {
  AddRecord(json, key, "datetime", TextOrNull(FormatTime(time)));
}

// The service's answer; nothing when the post failed.
std::optional<std::string> PostJSON(const std::string& request, const std::string& url) {
  VEKHttpClient client{nullptr, 1, 1};
  client.SetOptions(VEKHTTP_OPTION_SECURITY, &kSecurityFlags, sizeof kSecurityFlags);
  for (const VEKHttpOption timeout : {VEKHTTP_OPTION_CONNECT_TIMEOUT, VEKHTTP_OPTION_SEND_TIMEOUT,
                                      VEKHTTP_OPTION_RECEIVE_TIMEOUT}) {
    client.SetOptions(timeout, &kTimeoutMilliseconds, sizeof kTimeoutMilliseconds);
  }

  char* body = nullptr;
  int length = 0;
  const HRESULT result = client.Post(url.c_str(), http::kPersistent, request.data(), request.size(),
                                     kFormatText, /*keep_alive=*/nullptr, &body, &length);
  const std::unique_ptr<char[]> owner{body};
  if (result != 0) return std::nullopt;
  return length > 0 ? std::string(body, length) : std::string{};
}

}  // namespace

ZORInsStatistics& ZORInsStatistics::GetInstance() {
  static ZORInsStatistics statistics;
  return statistics;
}

void ZORInsStatistics::Send() const {
  const std::string url = ZORInsEnv::GetEnv("ZOR_Online_Installation_External_Logging_Ws_Url");
  const std::string id = ZORInsEnv::GetEnv("ZOR_Online_Installation_External_Logging_Install_ID");
  const TimePoint closing = Clock::now();
  Log(url, id, closing);
  if (url.empty()) return;

  if (const auto answer = PostJSON(MakeRequest(id, closing), url)) {
    Driver json;
    json.Parse(*answer);
    LogLine("  Stats webservice answer: " + json.GetJSON());
  }
}

void ZORInsStatistics::Log(const std::string& url, const std::string& install_id,
                           TimePoint closing) const {
  LogLine(ZORInsLoggers::MakeHeader("Statistics"));
  if (!url.empty()) {
    LogLine("  Web Service URL: " + http::HideInUrls(url));
    LogLine("  Install Id: " + install_id);
    LogLine("  Downloaded CAFs: " + std::to_string(kDownloadedArchives));
  }
  LogLine("  Installed CAFs: " + std::to_string(installed_archives_));
  LogLine("  Begin Install:   " + FormatTime(begin_install_));
  LogLine("  End Install:     " + FormatTime(end_install_));
  LogLine("  Close Installer: " + FormatTime(closing));
}

std::string ZORInsStatistics::MakeRequest(const std::string& install_id, TimePoint closing) const {
  Driver json;
  json.NewObject();
  json.AddToObject("id", TextOrNull("1"));
  json.AddToObject("method", TextOrNull("InstallationMonitoringV1::logRecords"));
  json.AddToObject("params", Driver::CreateObject());
  json.AddToObject("installation", TextOrNull(install_id));
  json.AddToObject("records", Driver::CreateArray());

  if (const ZORInsDB* state = ZORInsDB::GetInstance()) {
    AddText(json, "InstallMode", ZORInsEnum::NamesOf(state->GetInstallMode()).counted);
    AddText(json, "Level", state->GetMedia()->GetGALevel());
  }
  AddCount(json, "DownloadedCAFs", kDownloadedArchives);
  AddCount(json, "InstalledCAFs", installed_archives_);
  AddTime(json, "BeginInstall", begin_install_);
  AddTime(json, "BeginDownload", kNever);
  AddTime(json, "EndDownload", kNever);
  AddTime(json, "EndInstall", end_install_);
  AddTime(json, "CloseInstaller", closing);
  for (const std::string& name : installed_products_) AddText(json, "InstalledPrd", name);
  for (const std::string& name : prerequisites_) AddText(json, "PrereqPrds", name);
  for (const std::string& name : extra_contents_) AddText(json, "ExtraContent", name);
  AddText(json, "ExtraContentSelected",
          extra_content_selected_ ? FlagText(*extra_content_selected_) : "notShown");
  return json.GetJSON();
}
