// How passwords are kept out of logs, dialogs, reports and the journal.
#pragma once

#include <string>

// Stands in for a password wherever people or files can see it.
inline constexpr char kHiddenPassword[] = "******";

// What an expansion makes of passwords: shown in a text that is used, hidden in one that is told.
enum class Passwords { kHidden, kShown };

// A text that may hold a password, with its form for logs and messages.
struct SensitiveText {
  std::string value;
  std::string for_log;
};
