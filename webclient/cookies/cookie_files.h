// Hands a session's cookies to a test harness, through the folder that QMB_QTX_JSESSION_DIR names.
#pragma once

#include "system/result.h"

class VEKUnicodeString;

extern "C" {

// Writes "<process>_<counter>_<label>_URL.txt" and "..._COOKIES.txt"; nothing without the folder.
// kInvalidArgument for a label with "/", http::kNoCookie when the URL has no cookies.
HRESULT SavCookies(const char* label, const char* url);
HRESULT SavCookiesUnicode(const VEKUnicodeString& label, const char* url);
}

// Creates or replaces a file that only its owner can read; kFail unless all of it was written.
HRESULT WriteFile(const char* path, const char* text);
