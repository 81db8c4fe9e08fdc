// Keeps the values that go into generated shell scripts from becoming commands.
#pragma once

#include <string>
#include <string_view>

// Both escape `value` so that the shell reads it back as it is, except that $NAME and ${NAME} still
// refer to variables. The first is for the right of an unquoted assignment.
std::string EscapeShellWord(std::string_view value);
std::string EscapeInDoubleQuotes(std::string_view value);

// The rest throw std::runtime_error. `what` names the text in the message, which never quotes it.

void RequireSingleLine(std::string_view text, const std::string& what);
// Refuses a variable name with a character that means something to the shell.
void RequireInertName(std::string_view name, const std::string& what);
// For a value whose quotes the media wrote: refuses an `expanded` form that has gained a way out of
// those quotes, or a command substitution.
void RequireQuotingIntact(std::string_view written, std::string_view expanded,
                          const std::string& what);
