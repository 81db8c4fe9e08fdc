// Converts a UTF-8 file to UTF-16 and back through VEKUnicodeString, onto the standard output.
// It goes line by line, as iconv goes block by block, so that page faults do not decide the race.
#include <fstream>
#include <iostream>
#include <string>

#include "system/strings/unicode_string.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream file{argv[1], std::ios::binary};
  for (std::string line; std::getline(file, line);) {
    // A new string from the units alone, so that the way back cannot reuse the bytes.
    const auto wide = VEKUnicodeString::FromUTF16(VEKUnicodeString::FromUTF8(line).AsUTF16());
    std::cout << wide.ToUTF8() << '\n';
  }
  return file.eof() && std::cout.flush() ? 0 : 1;
}
