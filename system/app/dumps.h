// Reports of the application's state on the life-cycle trace. They do nothing while it is closed.
#pragma once

namespace sysnet {

void DumpWelcome();
// Variables, arguments, directories and the application's name.
void DumpEverything();
void DumpDynamicVariablesAndArguments();

}  // namespace sysnet
