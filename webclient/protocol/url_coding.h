// Percent-encoding of URLs and of their components.
#pragma once

#include <string>
#include <string_view>

#include "system/result.h"

class VEKUnicodeString;

// Encodes or decodes an http, https or ws URL according to the http::UrlCoding bits of `mode`,
// into a text that the caller releases with delete[]. Any other mode leaves `out` alone.
// The path is taken as raw text: its "%20" becomes "%2520".
HRESULT ZORSysCodeUrl(const char* url, char** out, unsigned mode);

// Escapes all but letters, digits and -_.!~*'() in the UTF-8 form. Refuses an empty text.
HRESULT ZOREncodeURIComponent(const VEKUnicodeString& in, VEKUnicodeString& out, int /*unused*/);

// Undoes the escapes but leaves "+" alone. The caller releases the text with delete[].
HRESULT VEKSysDecodeUrlParam(const char* text, char** out, unsigned /*unused*/);
// Does nothing.
HRESULT VEKSysCodeUrlParam(const char* text, char** out, unsigned /*unused*/);

// The value of a hexadecimal digit; meaningless for other characters.
int ConvertHexToAscii(unsigned char digit);

namespace http {

// ZORSysCodeUrl on strings; kInvalidArgument for a mode that neither encodes nor decodes.
HRESULT CodeUrl(std::string_view url, unsigned mode, std::string& out);
// ZOREncodeURIComponent on bytes.
std::string EncodeComponent(std::string_view bytes);
// Escapes only what would break the request line: spaces and control bytes.
std::string EscapeForRequestLine(std::string_view target);

}  // namespace http
