// The entries of the installation's bundle that no level installed: the administrator's, which a
// run that changes the bundle leaves in it and names.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

class ZORInsBundle;

namespace unrecorded_entries {

// The entries of `bundle` that `recorded` lacks, sorted; nothing when the bundle cannot be listed.
// Closes the reader.
std::vector<std::string> List(ZORInsBundle& bundle,
                              const std::unordered_set<std::string>& recorded);

// "1 entry that no level of the installation installed: code/own.", naming the first few.
std::string Name(const std::vector<std::string>& entries);

}  // namespace unrecorded_entries
