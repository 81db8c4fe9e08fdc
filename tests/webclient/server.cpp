#include "tests/webclient/server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <random>

#include "tests/support/machine.h"
#include "tests/support/process.h"

namespace test {
namespace {

class NoProxies : public testing::Environment {
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "VEKHttpProxy", "VEKHttpsProxy"})
      unsetenv(name);
  }
};
[[maybe_unused]] const auto* const kNoProxies = testing::AddGlobalTestEnvironment(new NoProxies);

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

int Listen(int& port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress(0);
  socklen_t size = sizeof address;
  auto* const name = reinterpret_cast<sockaddr*>(&address);
  if (bind(listener, name, size) || listen(listener, 64) || getsockname(listener, name, &size))
    throw std::runtime_error{"cannot listen"};
  port = ntohs(address.sin_port);
  return listener;
}

void OpenSsl(const std::string& arguments) {
  const CommandResult result = RunCommand("openssl " + arguments + " 2>&1");
  if (result.exit_code != 0) throw std::runtime_error{result.output};
}

const std::string kNewKey = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";

Result Adopt(HRESULT code, char* bytes, std::size_t length) {
  const std::unique_ptr<char[]> owner{bytes};
  if (!bytes) return {code, ""};
  EXPECT_EQ(bytes[length], '\0');
  return {code, {bytes, length}};
}

}  // namespace

Peer::Peer(int descriptor, SSL_CTX* tls) : descriptor_{descriptor} {
  const int enabled = 1;
  setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &enabled, sizeof enabled);
  if (!tls) return;
  ssl_ = SSL_new(tls);
  SSL_set_fd(ssl_, descriptor);
  is_open_ = SSL_accept(ssl_) == 1;
}

Peer::~Peer() { SSL_free(ssl_); }

bool Peer::Send(std::string_view bytes) {
  const auto size = static_cast<int>(bytes.size());
  return size ==
         (ssl_ ? SSL_write(ssl_, bytes.data(), size) : send(descriptor_, bytes.data(), size, 0));
}

bool Peer::Fill() {
  char buffer[16384];
  const ssize_t count =
      ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : recv(descriptor_, buffer, sizeof buffer, 0);
  if (count > 0) unread_.append(buffer, count);
  return count > 0;
}

std::optional<std::string> Peer::Take(std::size_t count) {
  while (unread_.size() < count) {
    if (!Fill()) return std::nullopt;
  }
  std::string taken = unread_.substr(0, count);
  unread_.erase(0, count);
  return taken;
}

std::optional<std::string> Peer::TakeThrough(std::string_view end) {
  while (unread_.find(end) == std::string::npos) {
    if (!Fill()) return std::nullopt;
  }
  return Take(unread_.find(end) + end.size());
}

std::optional<Request> Peer::ReadHead() {
  const std::optional<std::string> head = is_open_ ? TakeThrough("\r\n\r\n") : std::nullopt;
  if (!head) return std::nullopt;
  Request request;
  request.head = *head;
  std::string verb;
  std::istringstream{*head} >> verb >> request.target;
  if (ssl_) {
    const char* const name = SSL_get_servername(ssl_, TLSEXT_NAMETYPE_host_name);
    request.server_name = name ? name : "";
    request.is_resumed = SSL_session_reused(ssl_);
  }
  return request;
}

bool Peer::ReadBody(Request& request) {
  constexpr std::string_view kLength = "\r\nContent-Length: ";
  if (request.Has(kLength)) {
    const auto body =
        Take(std::stoul(request.head.substr(request.head.find(kLength) + kLength.size())));
    request.body = body.value_or("");
    return body.has_value();
  }
  if (!request.Has("\r\nTransfer-Encoding: chunked\r\n")) return true;
  while (const auto size = TakeThrough("\r\n")) {
    const auto chunk = Take(std::stoul(*size, nullptr, 16));
    if (!chunk || Take(2) != "\r\n") break;
    if (chunk->empty()) return true;
    request.body += *chunk;
  }
  return false;
}

Authority::Authority() {
  OpenSsl("req -x509" + kNewKey + " -subj /CN=authority -keyout " + folder_ / "ca.key" + " -out " +
          folder_ / "ca.pem");
  setenv("SSL_CERT_FILE", (folder_ / "ca.pem").c_str(), 1);
  setenv("SSL_CERT_DIR", (folder_ / "none").c_str(), 1);
}

Identity Authority::Issue(const std::string& alternative_name, int days) {
  const std::string base =
      Sign(folder_ / "ca", "/CN=server -addext subjectAltName=" + alternative_name,
           " -copy_extensions copy -days " + std::to_string(days));
  return {base + ".key", base + ".pem"};
}

Identity Authority::IssueThrough(int intermediates, const std::string& alternative_name) {
  const std::string extensions = folder_ / "intermediate.ext";
  WriteFile(extensions, "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n");
  std::string signer = folder_ / "ca";
  std::string chain;
  for (int i = 0; i < intermediates; ++i) {
    signer = Sign(signer, "/CN=intermediate" + std::to_string(i), " -extfile " + extensions);
    chain = ReadFile(signer + ".pem") + chain;
  }
  const std::string base = Sign(signer, "/CN=server -addext subjectAltName=" + alternative_name,
                                " -copy_extensions copy");
  WriteFile(base + ".pem", ReadFile(base + ".pem") + chain);
  return {base + ".key", base + ".pem"};
}

std::string Authority::Sign(const std::string& signer, const std::string& subject,
                            const std::string& options) {
  const std::string base = folder_ / std::to_string(++count_);
  OpenSsl("req" + kNewKey + " -subj " + subject + " -keyout " + base + ".key -out " + base +
          ".csr");
  OpenSsl("x509 -req" + options + " -in " + base + ".csr -CA " + signer + ".pem -CAkey " + signer +
          ".key -out " + base + ".pem");
  return base;
}

Identity Authority::SelfSigned(const std::string& alternative_name) {
  const std::string base = folder_ / std::to_string(++count_);
  OpenSsl("req -x509" + kNewKey + " -subj /CN=server -addext subjectAltName=" + alternative_name +
          " -keyout " + base + ".key -out " + base + ".pem");
  return {base + ".key", base + ".pem"};
}

Server::Server(Handler handler, const std::optional<Identity>& identity)
    : handler_{std::move(handler)}, listener_{Listen(port_)} {
  if (identity) {
    tls_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(tls_, identity->certificate.c_str());
    SSL_CTX_use_PrivateKey_file(tls_, identity->key.c_str(), SSL_FILETYPE_PEM);
  }
  acceptor_ = std::thread{&Server::Accept, this};
}

Server::Server(const std::string& answer, const std::optional<Identity>& identity)
    : Server{[answer](const Request&, Peer& peer) { peer.Send(answer); }, identity} {}

Server::~Server() {
  shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  {
    const std::lock_guard lock{mutex_};
    for (const int descriptor : open_descriptors_) shutdown(descriptor, SHUT_RDWR);
  }
  for (std::thread& thread : threads_) thread.join();
  close(listener_);
  SSL_CTX_free(tls_);
}

void Server::Accept() {
  // Only for the server's threads: a signal raised by the client must still kill the test.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  for (int descriptor; (descriptor = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    const std::lock_guard lock{mutex_};
    open_descriptors_.push_back(descriptor);
    threads_.emplace_back(&Server::Serve, this, descriptor);
  }
}

void Server::Serve(int descriptor) {
  Peer peer{descriptor, tls_};
  while (std::optional<Request> request = peer.ReadHead()) {
    if (request->target != "/early" && !peer.ReadBody(*request)) break;
    {
      const std::lock_guard lock{mutex_};
      requests_.push_back(*request);
    }
    handler_(*request, peer);
  }
  const std::lock_guard lock{mutex_};
  std::erase(open_descriptors_, descriptor);
  close(descriptor);
}

std::string Server::Url(const std::string& path, const std::string& host) const {
  EXPECT_TRUE(ResolvesToLoopback(host.substr(host.find('@') + 1)));
  return (tls_ ? "https://" : "http://") + host + ':' + std::to_string(port_) + path;
}

std::vector<Request> Server::requests() const {
  const std::lock_guard lock{mutex_};
  return requests_;
}

std::size_t Server::connections() const {
  const std::lock_guard lock{mutex_};
  return threads_.size();
}

int FreePort() {
  // Drawn below the range that the kernel hands out for port 0, so that no server of a test that
  // runs beside this one can be given the port between this check and the peer's own bind.
  constexpr int kFirst = 20000;
  constexpr int kLast = 32767;
  thread_local std::mt19937 draw{std::random_device{}()};
  std::uniform_int_distribution<int> ports{kFirst, kLast};
  while (true) {
    const int port = ports(draw);
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool free = bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    if (free) return port;
  }
}

std::string Answer(int status, std::string_view body, std::string_view headers) {
  std::ostringstream text;
  text << "HTTP/1.1 " << status << " Text\r\n"
       << headers << "Content-Length: " << body.size() << "\r\n\r\n"
       << body;
  return text.str();
}

std::string Redirect(const std::string& location, const std::string& headers) {
  return Answer(302, "moved", "Location: " + location + "\r\n" + headers);
}

std::string Noise(std::size_t size) {
  std::string period(100003, '\0');
  std::ranges::generate(period, std::minstd_rand{});
  std::string noise;
  while (noise.size() < size) noise += period;
  noise.resize(size);
  return noise;
}

Result Client::Fetch(const std::string& url, int flags) {
  char* body = nullptr;
  int length = 0;
  const HRESULT code = Get(url.c_str(), flags, &body, &length, nullptr);
  return Adopt(code, body, length);
}

Result Client::Submit(const std::string& url, const std::string& text) {
  char* body = nullptr;
  int length = 0;
  const HRESULT code = Post(url.c_str(), http::kPersistent, text.data(), text.size(), kFormatText,
                            nullptr, &body, &length);
  return Adopt(code, body, length);
}

Result Client::TakeBody() {
  char* body = nullptr;
  unsigned long length = 0;
  const HRESULT code = Download(&length, &body);
  return Adopt(code, body, length);
}

Result Client::TakePieces() {
  Result all{kOk, ""};
  for (int finished = 0; !finished && Succeeded(all.code);) {
    char* piece = nullptr;
    unsigned long length = 0;
    all.code = DownloadEx(http::kOnePiece, &length, &piece, &finished);
    all.body += Adopt(all.code, piece, length).body;
  }
  return all;
}

Result Client::Header(unsigned query, const char* name, unsigned long* index) {
  char* value = nullptr;
  unsigned long length = 0;
  const HRESULT code = GetResponseHeaders(&value, &length, index, query, name);
  return Adopt(code, value, length);
}

}  // namespace test
