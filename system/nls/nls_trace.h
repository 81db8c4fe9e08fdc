// The diagnostics of the national language support.
#pragma once

#include <cstdio>

// Writes one line, if ZORSysNLSCoreTrace was defined at the first call.
[[gnu::format(printf, 2, 3)]] void ZORSysNLSTrace(std::FILE* stream, const char* format, ...);
