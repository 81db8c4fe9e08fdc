// Points in time as the administrator's clock shows them.
#pragma once

#include <chrono>
#include <string>

// `format` is that of strftime.
std::string FormatLocalTime(std::chrono::system_clock::time_point time, const char* format);
