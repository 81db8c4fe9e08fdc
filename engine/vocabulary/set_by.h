// Who gave a variable or a setting its value.
#pragma once

#include <string>

enum class ZORInsSetBy { kEngine, kUser, kAction, kPreviousInstall };

// "engine", "user", "action" or "previousInstall", as the records and the journal write it.
std::string ZORInsSetByToString(ZORInsSetBy set_by);
