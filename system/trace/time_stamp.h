// The current time, as trace lines and trace folders show it.
#pragma once

#include <string>

// "[2024-05-17T09:30:00.123Z]", or in local time "[2024-05-17@11:30:00.123]".
std::string TraceLineStamp(bool local_time);

// "D20240517_T093000".
std::string TraceFolderStamp(bool local_time);
