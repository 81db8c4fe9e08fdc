// Escaping for the keys and values of Java properties files.
#pragma once

#include <string>
#include <string_view>

// Both functions work on bytes: they neither write nor decode \u escapes.
namespace ZORInsJavaProperties {

// Keys need every space escaped, values only a leading one.
std::string saveConvert(std::string_view text, bool escape_every_space);
std::string loadConvert(std::string_view text);

}  // namespace ZORInsJavaProperties
