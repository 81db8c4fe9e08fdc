// The parts of a feature name, which has the form group\subgroup\leaf.
#pragma once

#include <string>
#include <string_view>

// Only the first two backslashes count; all three are empty for a name with fewer.

// "group\subgroup\". Features with the same prefix share their variables.
std::string ZORInsFeatureNamePrefix(std::string_view feature);
std::string ZORInsFeatureNameMiddle(std::string_view feature);
std::string ZORInsFeatureNameLeaf(std::string_view feature);
