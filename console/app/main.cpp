#include "console/app/application.h"

int main(int argc, char** argv) { return console::RunInstaller(argc, argv); }
