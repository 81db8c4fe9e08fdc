// Converts a UTF-8 file to UTF-16 and back through VEKUnicodeString, onto the standard output:
// as one string, or with --lines as one string for each line.
#include <fcntl.h>
#include <sys/mman.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "system/strings/unicode_string.h"

namespace {

void Convert(std::string_view text) {
  // A new string from the units alone, so that the way back cannot reuse the bytes.
  const auto wide = VEKUnicodeString::FromUTF16(VEKUnicodeString::FromUTF8(text).AsUTF16());
  std::cout << wide.ToUTF8();
}

bool ConvertLines(const char* path) {
  std::ifstream file{path, std::ios::binary};
  for (std::string line; std::getline(file, line);) Convert(line += '\n');
  return file.eof();
}

bool ConvertWhole(const char* path) {
  const std::size_t size = std::filesystem::file_size(path);
  const void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, open(path, O_RDONLY), 0);
  if (text == MAP_FAILED) return false;
  Convert({static_cast<const char*>(text), size});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool by_line = argc == 3 && argv[2] == std::string_view{"--lines"};
  if (argc != 2 && !by_line) return 2;
  const bool converted = by_line ? ConvertLines(argv[1]) : ConvertWhole(argv[1]);
  return converted && std::cout.flush() ? 0 : 1;
}
