// consetup: runs the engine behind a text console.
#pragma once

namespace console {

// Runs one installation to its end and returns the exit code of the process.
int RunInstaller(int argc, const char* const* argv);

}  // namespace console
