// Ending a process together with all that it started.
#pragma once

#include <sys/types.h>

// Sends SIGKILL to the descendants of `root`, then to `root`. Without /proc it reaches only `root`.
void KillProcessTree(pid_t root);
