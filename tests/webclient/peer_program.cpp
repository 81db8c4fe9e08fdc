#include "tests/webclient/peer_program.h"

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace test {
namespace {

bool Accepts(int port) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool accepts = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return accepts;
}

}  // namespace

PeerProgram::PeerProgram(std::vector<std::string> command, int port) {
  std::vector<char*> arguments;
  for (std::string& argument : command) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  if (posix_spawnp(&process_, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
    throw std::runtime_error{"cannot start " + command[0]};
  while (!Accepts(port)) {
    if (waitpid(process_, nullptr, WNOHANG) != 0) throw std::runtime_error{command[0] + " ended"};
    std::this_thread::sleep_for(std::chrono::milliseconds{10});
  }
}

PeerProgram::~PeerProgram() {
  kill(process_, SIGKILL);
  waitpid(process_, nullptr, 0);
}

}  // namespace test
