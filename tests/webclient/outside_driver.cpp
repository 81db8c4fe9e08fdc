// An outside driver loader, found under its fixed library name once the test has loaded it.
#include <string>
#include <string_view>

#include "webclient/driver/socket_driver.h"

namespace {

using Builder = ZORHttpDriver* (*)(const char* user_agent, short major, short minor);

ZORHttpDriver* BuildOutsideDriver(const char* user_agent, short major, short minor) {
  return new ZORHttpKVDriver{("outside " + std::string{user_agent}).c_str(), major, minor};
}

}  // namespace

// Only the driver named "outside" is built here.
extern "C" int ZORLoadHttpDriver(const char* driver_name, Builder* builder) {
  if (std::string_view{driver_name} != "outside") return 0;
  *builder = BuildOutsideDriver;
  return 1;
}
