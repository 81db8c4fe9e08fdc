#include "platform/ports/netstat.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace ZORSysNetstatInfo {

bool IsListening(int port) {
  constexpr unsigned kListenState = 10;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream file{table};
    // A row begins "<slot>: <address>:<port> <peer>:<port> <state>", all but the slot in
    // hexadecimal.
    for (std::string row; std::getline(file, row);) {
      unsigned local_port = 0;
      unsigned state = 0;
      const bool is_row =
          std::sscanf(row.c_str(), " %*u: %*[^:]:%x %*s %x", &local_port, &state) == 2;
      if (is_row && state == kListenState && static_cast<int>(local_port) == port) return true;
    }
  }
  return false;
}

}  // namespace ZORSysNetstatInfo
