// The variables of the process environment. Nothing here takes a lock.
#pragma once

#include <string>

namespace ZORInsEnv {

// Empty when the variable is not set.
std::string GetEnv(const std::string& name);

// Sets or overwrites the variable. A name that the system refuses changes nothing.
void PutEnv(const std::string& name, const std::string& value);

}  // namespace ZORInsEnv
