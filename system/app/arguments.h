// The process's command line, and the process-wide table of the named arguments found in it.
// Every function may be called from any thread.
#pragma once

#include "system/result.h"

class VEKString;
class VEKUnicodeString;

// The values of an entry's `kind` and `origin`.
enum ZORSysArgumentKind : int { kArgumentFlag = 0, kArgumentWithValue = 1 };
enum ZORSysArgumentOrigin : int { kArgumentFromCommandLine = 0, kArgumentFromProgram = 1 };

// The arguments as the system reports them, kept for the life of the process; 0 and null when they
// cannot be read. The first call builds the table from them.
void ZORSysGetProcessArguments(int& count, const char* const*& arguments);
// The caller releases the array with delete[]. Null without arguments.
VEKUnicodeString* ZORSysGetProcessArgumentsAsUnicode(int& count);

// Builds the table, unless that was done before. Entries set earlier are discarded.
void ZORSysInitAppArguments(int count, const char* const* arguments);

// `name` has no leading dashes. A flag leaves `value` untouched. kNotFound for an unknown name, and
// kFail before the table exists: a lookup never reads the command line.
HRESULT ZORSysGetAppArgument(const char* name, int& kind, int& origin, VEKUnicodeString& value);
HRESULT ZORSysGetAppArgument(const char* name, int& kind, int& origin, VEKString& value);
HRESULT ZORSysGetAppArgument(const char* name, int& kind, VEKUnicodeString& value);
HRESULT ZORSysGetAppArgument(const char* name, int& kind, VEKString& value);

// Adds or replaces an entry; without a value it is a flag.
HRESULT ZORSysSetAppArgument(const char* name, const VEKUnicodeString* value = nullptr);
HRESULT ZORSysSetAppArgument(const char* name, const VEKString& value);
// kFail when there is no such entry.
HRESULT ZORSysRemoveAppArgument(const char* name);
