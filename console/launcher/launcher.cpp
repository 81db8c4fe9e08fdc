#include "console/launcher/launcher.h"

#include <filesystem>
#include <iostream>
#include <vector>

#include "console/launcher/child.h"
#include "console/launcher/command_line.h"
#include "console/launcher/installer_environment.h"
#include "console/launcher/launch_error.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/system_info.h"

namespace launcher {
namespace {

using ZORInsIO::Path;

// Programs that the installer starts may run in another folder, so every exported path is absolute.
Path Absolute(const std::string& folder) {
  return Path{std::filesystem::absolute(folder).lexically_normal().string()};
}

Path FindInstallerFolder(const CommandLine& command_line) {
  const Path folder = command_line.installer_home.empty()
                          ? Path{ZORInsSys::GetExecutableDirPath()}.GetParent()
                          : Absolute(command_line.installer_home) + "installer";
  if (folder.GetPath().find(' ') != std::string::npos) {
    throw LaunchError{ExitCode::kSpaceInInstallerPath,
                      "The installer's path must not contain a space: " + folder.GetPath()};
  }
  return folder;
}

std::string FindProgram(const Path& installer) {
  const std::string name = ZORInsEnv::GetEnv("ZOR_Installer_EXE");
  const std::string program = (installer + "bin" + (name.empty() ? "consetup" : name)).GetPath();
  if (!ZORInsIO::Exists(program)) {
    throw LaunchError{ExitCode::kInstallerMissing, "Cannot find the installer: " + program};
  }
  return program;
}

int RunInstaller(const CommandLine& command_line) {
  const Path installer = FindInstallerFolder(command_line);
  const Path media =
      command_line.media.empty() ? installer.GetParent() : Absolute(command_line.media);

  ExportInstallerEnvironment(media, installer);
  for (const auto& [name, value] : command_line.variables) Export(name, value);

  std::vector<std::string> command{FindProgram(installer), "-CDpath", media.GetPath()};
  const std::vector<std::string>& handed_on = command_line.installer_arguments;
  command.insert(command.end(), handed_on.begin(), handed_on.end());
  return RunChild(std::move(command));
}

int Report(const std::exception& error, ExitCode code) {
  std::cerr << "conlaunch: " << error.what() << '\n';
  return static_cast<int>(code);
}

}  // namespace

int Launch(std::span<const std::string> arguments) {
  try {
    return RunInstaller(ParseCommandLine(arguments));
  } catch (const LaunchError& error) {
    return Report(error, error.code());
  } catch (const std::exception& error) {
    return Report(error, ExitCode::kInstallerFailed);
  }
}

}  // namespace launcher
