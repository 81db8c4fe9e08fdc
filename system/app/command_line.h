// Splitting a line into arguments, and checking arguments against tables of options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The values of a long option's `kind`.
enum ZORSysEnvironOptionKind : int {
  kOptionAnyValues = 0,
  kOptionFlag = 1,
  kOptionWithValues = 2,  // At least one, unless the option stands last.
};

// "--name value...". A table ends with a null name.
struct ZORSysEnvironCommandLongOptionStructA {
  const char* name;
  int kind;
  const char* const** first_value;  // Receives the vector slot of the first value, or null.
  int* count;                       // Receives 0 when absent, else 1 plus the number of values.
};

// "-abc". A table ends with a zeroed entry.
struct ZORSysEnvironCommandShortOptionStruct {
  int letter;
  int* count;  // Receives 1 when given, else 0.
};

// Answers 0, or -1 with the index of the argument that is unknown, repeated, a value of no option,
// or an option where a value was due. Argument 0 is the program. "-5" is a value. Short options
// leave the last long option collecting values. Options of a null table are ignored.
int ZORSysEnvironParseCommandOptionA(int count, const char* const* arguments,
                                     const ZORSysEnvironCommandLongOptionStructA* long_options,
                                     const ZORSysEnvironCommandShortOptionStruct* short_options,
                                     int* failing_index);

// Cuts at runs of blanks outside double quotes. A leading or trailing blank gives an empty
// argument, a bare pair of quotes is kept, and backslashes before a quote are halved.
std::vector<std::string> ZORSysEnvironSplitCommandLine(std::string_view line);

// The same into an array that ZORSysEnvironFreeArguments releases. -1 for a null argument.
int ZORSysEnvironSplitCommandLine(const char* line, char*** arguments, int* count);
int ZORSysEnvironFreeArguments(char** arguments, int count);
