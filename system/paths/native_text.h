// How names pass between the program's text and the bytes that the system knows them by.
#pragma once

#include <string>
#include <string_view>

class VEKUnicodeString;

namespace sysnet {

// In the process code page. Where that cannot express the text the result is UTF-8, because a '?'
// in place of a character would name another file.
std::string ToNative(const VEKUnicodeString& text);
std::string ToNative(const std::string& utf8);

// Bytes from the system as UTF-8: taken as they are when they are that already, else read in the
// process code page, else one character for each byte.
std::string NativeToUTF8(std::string_view bytes);

// Whether the string holds bytes that the process code page cannot read.
bool HoldsUnreadableBytes(const VEKUnicodeString& text);

}  // namespace sysnet
