// Optional libraries and their functions, found by name.
#pragma once

// For any thread. Libraries are never unloaded, and one that failed to load is not tried again.
class VEKThrLibraryManager {
 public:
  VEKThrLibraryManager() = delete;

  // The handle of "lib<name>.so", loaded with global symbols, or null.
  static void* LoadLibrary(const char* name);
  // Null when the library or the symbol is missing. Without a symbol, the same as LoadLibrary.
  static void* GetFunctionAddress(const char* library, const char* symbol);
};
