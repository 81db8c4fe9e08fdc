# The kinds of target that the project builds. Sub-folders add to them with target_sources().

# The standard headers are compiled once and shared by every target.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/empty.cpp CONTENT "")
set(PELLUM_STANDARD_HEADERS
    <algorithm> <array> <atomic> <chrono> <condition_variable> <fstream> <functional> <map>
    <memory> <mutex> <optional> <set> <span> <sstream> <string> <string_view> <thread>
    <unordered_map> <unordered_set> <vector>)
add_library(standard_headers OBJECT ${PROJECT_BINARY_DIR}/empty.cpp)
target_precompile_headers(standard_headers PRIVATE ${PELLUM_STANDARD_HEADERS})

# Makes `target` use the headers precompiled by `provider`, which requires the same compiler flags.
function(pellum_reuse_headers target provider)
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "" POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIC)
  target_precompile_headers(${target} REUSE_FROM ${provider})
endfunction()

# Everything that `cmake --install` puts on a media, and none of the tests.
add_custom_target(installer)

# A shared library that ships in the installer's lib/ folder.
function(pellum_library name)
  add_library(${name} SHARED ${ARGN})
  pellum_reuse_headers(${name} standard_headers)
  install(TARGETS ${name} LIBRARY DESTINATION installer/lib)
  add_dependencies(installer ${name})
endfunction()

# A program that ships in the installer's bin/ folder.
function(pellum_program name)
  add_executable(${name} ${ARGN})
  pellum_reuse_headers(${name} standard_headers)
  install(TARGETS ${name} RUNTIME DESTINATION installer/bin)
  add_dependencies(installer ${name})
endfunction()
