# Writes OUTPUT, the source of GetShippedCatalog, from the files in the list CATALOGS.

set(source "#include \"platform/catalogs/shipped_catalogs.h\"\n\n")
string(APPEND source "std::string_view GetShippedCatalog(std::string_view name) {\n")
foreach(catalog IN LISTS CATALOGS)
  cmake_path(GET catalog STEM LAST_ONLY name)
  file(READ ${catalog} content)
  string(APPEND source "  if (name == \"${name}\") return R\"catalog(${content})catalog\";\n")
endforeach()
string(APPEND source "  return {};\n}\n")
file(WRITE ${OUTPUT} "${source}")
