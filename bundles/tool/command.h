// The command-line tool for resource bundles: browse, pack, unpack and modernize.
#pragma once

class ZORSysTrace;

// Answers 0, -1 for a bad command line or a failed command, or the code of the bundle operation
// that failed. Messages go to `trace`, which may be null; only the help goes to standard output.
int ZORSysRscCmd(int argc, char** argv, ZORSysTrace* trace);
