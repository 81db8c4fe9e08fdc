// Running the installer as a child of the launcher.
#pragma once

#include <string>
#include <vector>

namespace launcher {

// Runs `command` (the program's path, then its arguments) and returns its exit code. The launcher
// outlives the child whatever the keyboard sends, and hands a request to terminate on to it.
// Throws LaunchError when the child cannot be started or is killed.
int RunChild(std::vector<std::string> command);

}  // namespace launcher
