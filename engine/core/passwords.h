// How passwords are kept out of logs, dialogs, reports and the journal.
#pragma once

#include <string>
#include <string_view>

// Stands in for a password wherever people or files can see it.
inline constexpr char kHiddenPassword[] = "******";

// What an expansion makes of passwords: shown in a text that is used, hidden in one that is told.
enum class Passwords { kHidden, kShown };

// A text that may hold a password, with its form for logs and messages.
struct SensitiveText {
  std::string value;
  std::string for_log;
};

// A word from a command line or an environment as messages and logs may tell it: "NAME=******" for
// an assignment, an option as it stands, and any other word hidden, since it may be the value that
// belonged to a mistyped option.
inline std::string HideAssignedValue(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals != std::string_view::npos) {
    return std::string{word.substr(0, equals + 1)} + kHiddenPassword;
  }
  return word.starts_with('-') ? std::string{word} : kHiddenPassword;
}
