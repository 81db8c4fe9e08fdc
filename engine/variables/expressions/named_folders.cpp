#include "engine/variables/expressions/named_folders.h"

#include <utility>

#include "engine/core/logs/loggers.h"
#include "setupbase/io/environment.h"

namespace {

// Media count on these exact folders: "tmp" does not follow TEMP.
constexpr std::pair<std::string_view, const char*> kFixedFolders[] = {
    {"tmp", "/tmp"},
    {"ZORTMP", "/tmp"},
    {"tmpSystem", "/tmp"},
    {"Korvane", "Korvane"},
    {"pellum", "/usr/Korvane/pellum"},
    {"ZORHOME", "/usr"},
    {"CSIDL_FONTS", "/usr"},
    {"CSIDL_PROGRAM_FILES", "/usr"},
    {"CSIDL_PROGRAM_FILESX86", "/usr"},
    {"CSIDL_PROGRAM_FILES_COMMON", "/usr"},
    {"CSIDL_PROGRAM_FILES_COMMONX86", "/usr"},
    {"CSIDL_SYSTEM", "/usr"},
    {"CSIDL_SYSTEMX86", "/usr"},
    {"CSIDL_WINDOWS", "/usr"},
};

constexpr std::string_view kNamesOfHome[] = {
    "CSIDL_ADMINTOOLS",
    "CSIDL_APPDATA",
    "CSIDL_COMMON_ADMINTOOLS",
    "CSIDL_COMMON_APPDATA",
    "CSIDL_COMMON_DESKTOPDIRECTORY",
    "CSIDL_COMMON_DOCUMENTS",
    "CSIDL_COMMON_PROGRAMS",
    "CSIDL_COMMON_STARTMENU",
    "CSIDL_COMMON_STARTUP",
    "CSIDL_DESKTOP",
    "CSIDL_DESKTOPDIRECTORY",
    "CSIDL_LOCAL_APPDATA",
    "CSIDL_PERSONAL",
    "CSIDL_PROFILE",
    "CSIDL_PROGRAMS",
    "CSIDL_STARTMENU",
    "CSIDL_STARTUP",
};

}  // namespace

std::optional<std::string> FindNamedFolder(std::string_view name) {
  if (name == "tmpInstall") return ZORInsLoggers::GetInstallTempDirectory();
  if (name == "ZORCDPath") return ZORInsEnv::GetEnv("VEKInst");
  for (const auto& [known, folder] : kFixedFolders) {
    if (name == known) return folder;
  }
  for (const std::string_view known : kNamesOfHome) {
    if (name == known) return ZORInsEnv::GetEnv("HOME");
  }
  return std::nullopt;
}
