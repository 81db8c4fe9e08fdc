// Random UUIDs.
#pragma once

#include <string>

namespace ZORInsUUID {

// A version 4 UUID of 36 characters. The generator has 31 bits of state, seeded from the clock:
// never use the result as a secret or as the name of a temporary file.
std::string GetUUID(bool upper_case);

}  // namespace ZORInsUUID
