#include <string>
#include <vector>

#include "console/launcher/launcher.h"

int main(int argc, char** argv) {
  return launcher::Launch(std::vector<std::string>(argv + 1, argv + argc));
}
