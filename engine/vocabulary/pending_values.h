// What a variable that is not fixed yet is known to become.
#pragma once

#include <functional>
#include <optional>
#include <string>

class ZORInsVariable;

// The text that a variable will get, or nothing when that is not known yet: what the panel of an
// earlier variable of the step holds, or what a fixed answer gives. An expansion takes it as the
// value of a fixed variable, so that a default may refer to a variable that is not fixed yet.
using ZORInsPendingValues = std::function<std::optional<std::string>(const ZORInsVariable&)>;
