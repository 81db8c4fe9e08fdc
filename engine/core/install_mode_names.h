// The names an install mode goes by in what the engine writes.
#pragma once

#include <iterator>

#include "engine/core/enums.h"

namespace ZORInsEnum {

struct InstallModeNames {
  InstallMode mode;
  const char* logged;    // In the log's "Installer mode" header.
  const char* reported;  // The "mode" attribute of an action in the XML report.
  const char* counted;   // The mode that the statistics service is told.
};

// The last row names a mode that is none of the others. The report and the statistics service
// know fewer modes than the engine, so some rows share a name there.
inline constexpr InstallModeNames kInstallModeNames[] = {
    {InstallMode::FirstInstall, "First install", "firstInstall", "First"},
    {InstallMode::Additional, "Additional", "additional", "Additional"},
    {InstallMode::Upgrade, "Upgrade", "upgrade", "Upgrade"},
    {InstallMode::Reconfig, "Reconfig", "reconfig", "First"},
    {InstallMode::Uninstall, "Uninstall", "delete", "Uninstall"},
    {InstallMode::SoftwareMgt, "SoftwareMgt", "upgrade", "First"},
    {InstallMode{}, "Unknown", "never", "First"},
};

constexpr const InstallModeNames& NamesOf(InstallMode mode) {
  for (const InstallModeNames& names : kInstallModeNames) {
    if (names.mode == mode) return names;
  }
  return std::end(kInstallModeNames)[-1];
}

}  // namespace ZORInsEnum
