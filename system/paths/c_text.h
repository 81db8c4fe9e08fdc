// Bounded helpers for NUL-terminated texts. Those that answer an int give 0, or -1 for a failure,
// a "no" or a null argument. Sizes count elements, the terminator included.
#pragma once

#include <cstddef>

#include "system/strings/unicode_string.h"

// These cut what does not fit, and always terminate.
int ZORSysStrCopy(char* target, std::size_t size, const char* source);
int ZORSysStrCat(char* target, std::size_t size, const char* source);
int ZORSysWideCopy(wchar_t* target, std::size_t size, const wchar_t* source);
int ZORSysWideCat(wchar_t* target, std::size_t size, const wchar_t* source);

// The target must hold the worst case: one character per byte, four bytes per character.
int ZORSysUTF8ToWide(wchar_t* target, std::size_t size, const char* source);
int ZORSysWideToUTF8(char* target, std::size_t size, const wchar_t* source);

// Fails for an empty string too.
int ZORSysStringToUTF8(char* target, std::size_t size, const VEKUnicodeString* source);
int ZORSysSetStringFromUTF8(VEKUnicodeString* target, const char* source);

// The caller releases these results with free(). Null on failure.
char* ZORSysStringToNewUTF8(const VEKUnicodeString* source);
char* ZORSysCharToNewUTF8(const char* multibyte);
wchar_t* ZORSysStringToNewWide(const VEKUnicodeString* source);
[[gnu::format(printf, 1, 2)]] char* ZORSysFormat(const char* format, ...);

char* ZORSysStrSep(char** position, const char* delimiters);
// A null text goes on from `position`, which becomes null at the end of the text.
char* ZORSysStrTok(char* text, const char* delimiters, char** position);
char* ZORSysStrLower(char* text);

// The candidates end with a null pointer.
[[gnu::sentinel]] int ZORSysIsInList(const char* text, ...);
[[gnu::sentinel]] int ZORSysIsInListNoCase(const char* text, ...);

// UTF-16 texts. A null text counts as empty; the "New" results are released with delete[].
std::size_t ZORSysUC2Length(const VEKUC2Bytes* text);
VEKUC2Bytes* ZORSysUC2Copy(VEKUC2Bytes* target, const VEKUC2Bytes* source);
int ZORSysUC2Compare(const VEKUC2Bytes* left, const VEKUC2Bytes* right);
int ZORSysUC2CompareFirst(const VEKUC2Bytes* left, const VEKUC2Bytes* right, std::size_t units);
const VEKUC2Bytes* ZORSysUC2FindLast(const VEKUC2Bytes* text, VEKUC2Bytes unit);
const VEKUC2Bytes* ZORSysUC2Find(const VEKUC2Bytes* text, const VEKUC2Bytes* wanted);
VEKUC2Bytes* ZORSysUC2NewCopy(const VEKUC2Bytes* text);
VEKUC2Bytes* ZORSysUC2NewJoined(const VEKUC2Bytes* left, const VEKUC2Bytes* right);
VEKUC2Bytes* ZORSysUC2NewJoined(const VEKUC2Bytes* left, const char* multibyte);
VEKUC2Bytes* ZORSysUC2NewFromChar(const char* multibyte);
char* ZORSysUC2ToNewChar(const VEKUC2Bytes* text);
