#include "engine/core/logs/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "engine/core/ui/communication.h"

namespace {

using ZORInsIO::FileDescriptor;

constexpr int kHighestPort = 65535;
constexpr int kBacklog = 128;
// How often a wait for the client looks at the exit request.
constexpr std::chrono::milliseconds kExitRequestPeriod{200};

void Say(const std::string& line) { std::cout << line << std::endl; }

bool Fail(const std::string& reason) {
  Say(reason);
  return false;
}

sockaddr* AsGeneric(sockaddr_in& address) { return reinterpret_cast<sockaddr*>(&address); }

// False when the socket failed, or when it is still not ready once the administrator asked the
// installer to exit.
bool AwaitReady(const FileDescriptor& socket, short events) {
  for (;;) {
    pollfd watched{socket.Get(), events, 0};
    const int ready = poll(&watched, 1, static_cast<int>(kExitRequestPeriod.count()));
    if (ready > 0) return (watched.revents & (POLLERR | POLLNVAL)) == 0;
    if (ready < 0 && errno != EINTR) return false;
    if (ZORInsCommunication::GetInstance().GetExitInstaller()) return false;
  }
}

int LocalPort(const FileDescriptor& socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(socket.Get(), AsGeneric(address), &size);
  return ntohs(address.sin_port);
}

// The user whose socket is connected from `peer` to `local`, as the system lists its TCP sockets;
// empty when it does not tell. The list shows each address as the hexadecimal digits of its
// 32 bits as stored, and each port in the host's order.
std::string OwnerOfPeer(const sockaddr_in& peer, const sockaddr_in& local) {
  const auto listed = [](const sockaddr_in& address) {
    char text[sizeof "01234567:0123"];
    std::snprintf(text, sizeof text, "%08X:%04X", address.sin_addr.s_addr, ntohs(address.sin_port));
    return std::string{text};
  };
  std::ifstream table{"/proc/net/tcp"};
  const std::string wanted_local = listed(peer), wanted_remote = listed(local);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields{line};
    std::string number, local_address, remote_address, state, queues, timer, retransmits, user;
    fields >> number >> local_address >> remote_address >> state >> queues >> timer >>
        retransmits >> user;
    if (local_address == wanted_local && remote_address == wanted_remote) return user;
  }
  return "";
}

std::string Describe(const sockaddr_in& peer, const sockaddr_in& local) {
  char dotted[INET_ADDRSTRLEN];
  std::string text = inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);
  text += ":" + std::to_string(ntohs(peer.sin_port));
  if (const std::string user = OwnerOfPeer(peer, local); !user.empty()) text += ", user " + user;
  return text;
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
  if (AwaitReady(listening_, POLLIN)) {
    client_ = FileDescriptor(
        TEMP_FAILURE_RETRY(accept4(listening_.Get(), AsGeneric(peer), &size, SOCK_CLOEXEC)));
  }
  if (!client_) return Fail("Failed to accept client connection");
  char dotted[INET_ADDRSTRLEN];
  Say(std::string{"Your IP is "} + inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted));
  sockaddr_in local{};
  size = sizeof local;
  getsockname(client_.Get(), AsGeneric(local), &size);
  client_description_ = Describe(peer, local);
  Send(R"(<Hello version="3"/>)");
  return true;
}

void ZORInsLogListener::Send(const std::string& text) const {
  if (!client_) return;
  const std::string message = text + "\nEOF\n";
  for (std::string_view rest = message; !rest.empty();) {
    if (!AwaitReady(client_, POLLOUT)) return;
    const ssize_t sent = TEMP_FAILURE_RETRY(
        send(client_.Get(), rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT));
    if (sent < 0 && errno != EAGAIN) return;
    rest.remove_prefix(std::max<ssize_t>(sent, 0));
  }
}

bool ZORInsLogListener::Bind(int port) const {
  if (port < 0 || port > kHighestPort) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // The stream tells all that the run does: only this machine's users may follow it.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return bind(listening_.Get(), AsGeneric(address), sizeof address) == 0;
}
