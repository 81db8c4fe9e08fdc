// The text of an exception, which is all that callers of the base library see of a failure.
#pragma once

#include <stdexcept>
#include <string>

namespace test {

template <typename Function, typename... Arguments>
std::string ThrownText(Function function, const Arguments&... arguments) {
  try {
    function(arguments...);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(nothing thrown)";
}

}  // namespace test
