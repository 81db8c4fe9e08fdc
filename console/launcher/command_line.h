// The launcher's command line: its own options, and those that it hands on to the installer.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace launcher {

struct CommandLine {
  std::string media;           // Empty: the media that the launcher lies on.
  std::string installer_home;  // The folder that holds installer/. Empty: the launcher's own.
  std::vector<std::pair<std::string, std::string>> variables;  // To export, as name and value.
  std::vector<std::string> installer_arguments;
};

// `arguments` is without the program's name. Throws LaunchError.
CommandLine ParseCommandLine(std::span<const std::string> arguments);

}  // namespace launcher
