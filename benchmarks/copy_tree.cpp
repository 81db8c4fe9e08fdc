// Copies a file or a folder tree as the installer does: copy_tree SOURCE TARGET.
#include <cstdlib>
#include <exception>
#include <iostream>

#include "setupbase/io/file_tree.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Usage: copy_tree SOURCE TARGET\n";
    return EXIT_FAILURE;
  }
  try {
    ZORInsIO::Copy(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << error.what();
    return EXIT_FAILURE;
  }
}
