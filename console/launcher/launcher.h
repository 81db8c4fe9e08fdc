// conlaunch: finds the installer, prepares its environment and runs it.
#pragma once

#include <span>
#include <string>

namespace launcher {

// `arguments` is without the program's name. Returns the installer's exit code, or reports why
// there is none and returns an ExitCode.
int Launch(std::span<const std::string> arguments);

}  // namespace launcher
