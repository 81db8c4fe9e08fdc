// Writes the arguments after the first, one to a line, into the file that the first names.
#include <fstream>

#include "setupbase/io/system_info.h"

int main() {
  const auto arguments = ZORInsSys::GetArguments();
  std::ofstream file{arguments.at(1)};
  for (std::size_t i = 2; i < arguments.size(); ++i) file << arguments[i] << '\n';
}
