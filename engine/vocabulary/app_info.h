// What an installed feature says about the application that it brings.
#pragma once

#include <string>

struct ZORInsAppInfo {
  std::string id;
  std::string brand;
  std::string workbench;
  std::string description;
};
