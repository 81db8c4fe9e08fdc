// Base64 with the standard alphabet and padding (RFC 4648, section 4).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "system/result.h"

std::string EncodeBase64(std::string_view bytes);

// The functions below hand out memory that the caller releases with delete[]. On failure (kFail:
// null or invalid input) they store null and a count of 0.

// The text is NUL-terminated.
HRESULT ZORSysBase64Encode(const void* bytes, std::size_t count, char** text);

// The bytes are not terminated; an empty text succeeds with null.
HRESULT ZORSysBase64Decode(const char* text, unsigned char** bytes, std::size_t* count);
HRESULT ZORSysBase64Decode(const char* text, unsigned char** bytes, int* count);
