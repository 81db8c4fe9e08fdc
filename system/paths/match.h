// Matching paths against wildcard patterns, and texts against regular expressions.
#pragma once

// 0 for a match; -1 otherwise or for a null argument.
//
//   ?  [a-z]  [!a]  one character, never a separator ('/' or backslash)
//   *               any run without a separator
//   **/  or final **  any run at all
//   \x              the character x itself
//
// A pattern without '/' is matched against the last component; one that begins with '/' against the
// whole text, less its leading "./" and '/'.
int ZORSysMatch(const char* pattern, const char* text);
int ZORSysMatchNoCase(const char* pattern, const char* text);

// Whether the whole text matches the ECMAScript expression. A bad expression matches nothing.
bool ZORSysMatchRegex(const char* pattern, const char* text, bool ignore_case = false);
bool ZORSysMatchRegex(const wchar_t* pattern, const wchar_t* text, bool ignore_case = false);
