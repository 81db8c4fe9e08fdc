// Prints the SHA-256 digest of each file named, in the format of sha256sum.
#include <cstdlib>
#include <iostream>
#include <span>

#include "setupbase/io/sha256.h"
#include "setupbase/text/streams.h"

int main(int argc, char** argv) {
  for (const char* name : std::span{argv + 1, argv + argc}) {
    std::ifstream file = ZORInsIO::GetInputFileStream(name);
    ZORInsHash::SHA256 hash;
    hash.Add(file);
    if (!file) {
      std::cerr << "Cannot read " << name << '\n';
      return EXIT_FAILURE;
    }
    std::cout << hash.GetHash() << "  " << name << '\n';
  }
}
