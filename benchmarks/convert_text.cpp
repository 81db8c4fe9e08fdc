// Converts a UTF-8 file to UTF-16 and back through VEKUnicodeString, onto the standard output.
#include <cstdio>
#include <fstream>
#include <string>

#include "system/strings/unicode_string.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream file{argv[1], std::ios::binary | std::ios::ate};
  if (!file) return 1;
  std::string text(static_cast<std::size_t>(file.tellg()), '\0');
  if (!file.seekg(0).read(text.data(), std::ssize(text))) return 1;

  // A new string from the units alone, so that the way back cannot reuse the bytes.
  text = VEKUnicodeString::FromUTF16(VEKUnicodeString::FromUTF8(text).AsUTF16()).ToUTF8();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
