#include "doctools/lexiconjoin/command.h"
#include "setupbase/io/system_info.h"

int main() { return static_cast<int>(lexiconjoin::Run(ZORInsSys::GetArguments())); }
