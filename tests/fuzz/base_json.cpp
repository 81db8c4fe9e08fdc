// The base library's JSON reader. A document it reads must be printed as text that it reads back
// the same, unless the text holds escapes: the reader keeps \uXXXX, and any escape in a name, as
// written, and the printer then escapes their backslashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "setupbase/json/driver.h"

namespace {

std::string Printed(std::string_view text) {
  JSON::Driver driver;
  return driver.Parse(text) ? driver.GetJSON() : std::string{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string printed = Printed({reinterpret_cast<const char*>(data), size});
  const bool has_escapes = printed.find('\\') != std::string::npos;
  if (!printed.empty() && !has_escapes && Printed(printed) != printed) std::abort();
  return 0;
}
