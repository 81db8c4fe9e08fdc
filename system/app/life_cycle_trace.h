// The trace "LifeCycle", on which the application context reports, and what must not appear on it.
#pragma once

#include <string>
#include <string_view>

#include "system/trace/trace.h"

namespace sysnet {

inline constexpr char kLifeCycleTraceName[] = "LifeCycle";
inline constexpr char kHiddenValue[] = "********";

// Null while the trace is closed or switched off.
const ZORSysTrace* LifeCycleTrace();
// Restarts the trace facility first, unless the trace is open already.
void OpenLifeCycleTrace();
// Ends the trace facility too.
void CloseLifeCycleTrace();

// Whether a variable or an option of this name holds a password or a ticket.
bool IsSecret(std::string_view name);
// A "NAME=value" text as it may be shown.
std::string WithoutSecret(std::string_view assignment);

}  // namespace sysnet
