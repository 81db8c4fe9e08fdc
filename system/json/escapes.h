// The backslash escapes of JSON strings.
#pragma once

#include <cstddef>

#include "system/result.h"

class VEKUnicodeString;

// Escapes the control characters, the quotation mark and both slashes.
VEKUnicodeString ZORSysJSONEscape(const VEKUnicodeString& text);
// The same for UTF-8, into a terminated new[] buffer. `escaped_size` may be null.
HRESULT ZORSysJSONEscape(const char* text, std::size_t size, char** escaped,
                         std::size_t* escaped_size);

// A bad escape answers kUnexpected and gives the text before it. A "\u" too near the end of the
// text is the letter u.
HRESULT ZORSysJSONUnescape(const VEKUnicodeString& text, VEKUnicodeString& plain);
