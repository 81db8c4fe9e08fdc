// Facts about this process and the machine. Nothing here throws; an unknown answer is empty.
#pragma once

#include <string>
#include <vector>

namespace ZORInsSys {

std::string GetErrnoMessage(int error_number);

// Whether the real user was root at the first call.
bool IsAdmin();
std::string GetHostname();
// The login name of the effective user.
std::string GetUsername();

// Every variable, as "name=value".
std::vector<std::string> GetEnvironment();
// The command line as the kernel reports it, program name first.
std::vector<std::string> GetArguments();

std::string GetExecutablePath();
std::string GetExecutableDirPath();

}  // namespace ZORInsSys
