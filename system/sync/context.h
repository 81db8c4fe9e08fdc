// The context of each thread: an opaque pointer, owned by whoever set it.
#pragma once

extern "C" {

// Optional, as setting a context initialises too. Answers 0.
int ZORSysContextInitialize();
// From now on every thread sees the root, and setting fails. -1 when not initialised.
int ZORSysContextFinalize();

// The first context other than null that was ever set.
void* ZORSysContextGetRootContext();
// A thread without a context sees the root. A thread whose context is the root sees the context
// that any thread set last.
void* ZORSysContextGetCurrentContext();
// 0, or -1 after finalisation.
int ZORSysContextSetCurrentContext(void* context);
}
