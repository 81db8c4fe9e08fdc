#include "system/trace/time_stamp.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "system/sync/timer.h"

namespace {

timeval Now() {
  timeval now{};
  ZORSysTimerGetTimeOfDay(&now, nullptr);
  return now;
}

// Nothing when the time has no date in the calendar.
std::optional<std::string> FormatDate(std::time_t time, bool local_time, const char* format) {
  std::tm date;
  if (!(local_time ? localtime_r(&time, &date) : gmtime_r(&time, &date))) return std::nullopt;
  char text[64];
  return std::string{text, std::strftime(text, sizeof text, format, &date)};
}

}  // namespace

std::string TraceLineStamp(bool local_time) {
  const timeval now = Now();
  const auto date = FormatDate(now.tv_sec, local_time, local_time ? "[%F@%T" : "[%FT%T");
  if (!date) return std::to_string(now.tv_sec);
  char end[32];
  std::snprintf(end, sizeof end, ".%03ld%s]", now.tv_usec / 1000, local_time ? "" : "Z");
  return *date + end;
}

std::string TraceFolderStamp(bool local_time) {
  const std::time_t now = Now().tv_sec;
  return FormatDate(now, local_time, "D%Y%m%d_T%H%M%S").value_or(std::to_string(now));
}
