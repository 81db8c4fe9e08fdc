// An outside server that runs for the length of a test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

class PeerProgram {
 public:
  // Returns when the program accepts connections on `port`; throws when it ends before.
  PeerProgram(std::vector<std::string> command, int port);
  ~PeerProgram();
  PeerProgram(const PeerProgram&) = delete;
  PeerProgram& operator=(const PeerProgram&) = delete;

 private:
  pid_t process_ = 0;
};

}  // namespace test
