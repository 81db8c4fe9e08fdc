#include "doctools/helpindexer/command.h"

int main(int argc, char* argv[]) { return static_cast<int>(helpindexer::Run({argv, argv + argc})); }
