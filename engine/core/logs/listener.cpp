#include "engine/core/logs/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string_view>

namespace {

using ZORInsIO::FileDescriptor;

constexpr int kHighestPort = 65535;
constexpr int kBacklog = 128;

void Say(const std::string& line) { std::cout << line << std::endl; }

bool Fail(const std::string& reason) {
  Say(reason);
  return false;
}

sockaddr* AsGeneric(sockaddr_in& address) { return reinterpret_cast<sockaddr*>(&address); }

int LocalPort(const FileDescriptor& socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(socket.Get(), AsGeneric(address), &size);
  return ntohs(address.sin_port);
}

}  // namespace

bool ZORInsLogListener::Listen(int port) {
  client_.Close();
  // Were a launched server to inherit the sockets, the client would never see the end.
  listening_ = FileDescriptor{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)};
  if (!listening_) return Fail("Cannot create socket");
  for (; !Bind(port); ++port) {
    Say("Cannot bind socket to port " + std::to_string(port));
    if (port < 0 || port >= kHighestPort) return false;
  }
  if (listen(listening_.Get(), kBacklog) != 0) return Fail("Cannot listen to socket");
  Say("Listening to port " + std::to_string(LocalPort(listening_)));

  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  client_ = FileDescriptor(
      TEMP_FAILURE_RETRY(accept4(listening_.Get(), AsGeneric(peer), &size, SOCK_CLOEXEC)));
  if (!client_) return Fail("Failed to accept client connection");
  char dotted[INET_ADDRSTRLEN];
  Say(std::string{"Your IP is "} + inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted));
  Send(R"(<Hello version="3"/>)");
  return true;
}

void ZORInsLogListener::Send(const std::string& text) const {
  if (!client_) return;
  const std::string message = text + "\nEOF\n";
  for (std::string_view rest = message; !rest.empty();) {
    const ssize_t sent =
        TEMP_FAILURE_RETRY(send(client_.Get(), rest.data(), rest.size(), MSG_NOSIGNAL));
    if (sent < 0) return;
    rest.remove_prefix(sent);
  }
}

bool ZORInsLogListener::Bind(int port) const {
  if (port < 0 || port > kHighestPort) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  return bind(listening_.Get(), AsGeneric(address), sizeof address) == 0;
}
