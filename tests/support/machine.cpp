#include "tests/support/machine.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace test {

testing::AssertionResult ResolvesToLoopback(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  bool loopback = false;
  for (const addrinfo* address = found; address; address = address->ai_next) {
    const auto& ip = *reinterpret_cast<const sockaddr_in*>(address->ai_addr);
    loopback |= (ntohl(ip.sin_addr.s_addr) >> 24) == IN_LOOPBACKNET;
  }
  if (found) freeaddrinfo(found);
  if (loopback) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "This test needs \"" << host << "\" to resolve to 127.0.0.1, as /etc/hosts says on "
         << "most systems; here it "
         << (error != 0 ? std::string{"does not resolve: "} + gai_strerror(error)
                        : std::string{"names another address"})
         << '.';
}

testing::AssertionResult SharedMemoryIsWritable() {
  if (access("/dev/shm", W_OK | X_OK) == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "This test needs a /dev/shm that it may write, as a booted system mounts it for all "
         << "(mode 1777); here it is missing or closed: " << std::strerror(errno) << '.';
}

}  // namespace test
