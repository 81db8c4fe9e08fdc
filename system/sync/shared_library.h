// How shared libraries are named, opened and searched.
#pragma once

#include <dlfcn.h>

#include <string>

// Opens "lib<name>.so" with lazy binding; null on failure.
inline void* OpenSharedLibrary(const char* name, int flags = RTLD_GLOBAL) {
  return dlopen(("lib" + std::string{name} + ".so").c_str(), RTLD_LAZY | flags);
}

// Null when the symbol is missing, in which case no error text stays behind for another caller.
inline void* FindSharedSymbol(void* library, const char* symbol) {
  void* const address = library && symbol ? dlsym(library, symbol) : nullptr;
  if (!address) dlerror();
  return address;
}
