// The files of the catalogs/ folder, which embed.cmake compiles into the library.
#pragma once

#include <string_view>

// The content of "<name>.msg"; empty when no such catalog is shipped.
std::string_view GetShippedCatalog(std::string_view name);
