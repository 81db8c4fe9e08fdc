// The base library's XML parser over any bytes. Whatever tree it builds must be written as text
// that reads back into the same tree, because records are kept in that form. Comments are the one
// exception: one that spans lines gains the indentation before its closing mark at each writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "setupbase/xml/outputter.h"
#include "setupbase/xml/parser.h"

namespace {

std::string Written(const std::string& text) {
  std::istringstream input{text};
  return XML::Outputter{}.ToString(*XML::Parser{input}.Parse());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string written;
  try {
    written = Written({reinterpret_cast<const char*>(data), size});
  } catch (const std::runtime_error&) {
    return 0;
  }
  const std::string rewritten = Written(written);
  if (rewritten != written && written.find("<!--") == std::string::npos) std::abort();
  return 0;
}
