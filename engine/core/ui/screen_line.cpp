#include "engine/core/ui/screen_line.h"

#include <iostream>

void SayOnScreen(std::string_view text) {
  std::cout.clear();
  std::cout << text << '\n' << std::flush;
  if (std::cout) return;
  std::cerr << text << '\n' << std::flush;
}
