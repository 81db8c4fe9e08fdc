// What a process asks to find its bearings: variables, the installation's place, debug switches.
#pragma once

class VEKUnicodeString;

// Answers 1 and fills `value` (which may be null) when the variable exists, else 0. Asks the
// process environment, then the application context; "VEKInstallPath" falls back on
// ZORSysGetInstallPath(). Safe to call while the code page is being set up.
int ZORGetEnvInt(const char* name, VEKUnicodeString* value);
// The same for the process environment alone.
int ZORGetProcessEnv(const char* name, VEKUnicodeString* value);

// The folder three levels above the program, in UTF-8: "/opt/p/os" for "/opt/p/os/code/bin/prog".
// Empty when the program cannot be located. Computed once.
const char* ZORSysGetInstallPath();

int ZORSysGetProcessId();

// 1 when the process runs under the test framework, which defines "QMB_QTX_IN".
int ZORIsInQTX();

// A bit of the development stage.
inline constexpr int kDevelopmentInstallation = 2;

// The stage is kept until it is released. -1 for a null argument.
int ZORSysGetDevelopmentStage(int* stage);
void ZORSysReleaseDevelopmentStage();

// Called where a programming error is detected, as a place for a debugger's breakpoint.
void ZORDebugBreak(int reason = 0);
