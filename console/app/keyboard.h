// What the administrator types, Ctrl-C included.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

enum class Echo { kOn, kOff };

// From now on SIGINT, SIGTERM and SIGHUP end the input and, unless they meet a prompt, ask the
// engine to stop its actions. A closed output or a file-size limit fails a write instead of killing
// the process in the middle of an installation.
void CatchSignals();
bool WasInterrupted();

bool IsKeyboardATerminal();

// Shows the prompt and reads one line, without its end. Gives nothing once the input has ended or
// was interrupted. Reads no byte beyond the line, since child processes share the input.
std::optional<std::string> ReadLine(std::string_view prompt, Echo echo = Echo::kOn);

}  // namespace console
