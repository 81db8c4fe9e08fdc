// The descriptions of the two runs that start from an installation instead of a media.
#pragma once

#include <string>

// The variable through which the uninstaller's question names the installation.
inline constexpr char kUninstallPathVariable[] = "ZORUninstall_PATH";

// The texts of a media.xml and of a meta.TOCxml for each.
const std::string& ZORInsGetSoftwareMgtMediaText();
const std::string& ZORInsGetSoftwareMgtFeaturesText();
const std::string& ZORInsGetUninstallerMediaText();
const std::string& ZORInsGetUninstallerFeaturesText();
