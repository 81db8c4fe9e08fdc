// A scripted HTTP server on the loopback interface, and what the client's tests share.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "webclient/client.h"

struct ssl_ctx_st;
struct ssl_st;

namespace test {

struct Request {
  std::string head;
  std::string target;
  std::string body;  // Without the chunk framing.
  std::string server_name;
  bool is_resumed = false;

  bool Has(std::string_view text) const { return head.find(text) != std::string::npos; }
};

// The server's end of one connection.
class Peer {
 public:
  Peer(int descriptor, ssl_ctx_st* tls);
  ~Peer();

  bool Send(std::string_view bytes);
  // Without a TLS close notice, as many servers do.
  void Close() { is_open_ = false; }

  std::optional<Request> ReadHead();
  bool ReadBody(Request& request);

 private:
  bool Fill();
  std::optional<std::string> Take(std::size_t count);
  std::optional<std::string> TakeThrough(std::string_view end);

  int descriptor_;
  ssl_st* ssl_ = nullptr;
  bool is_open_ = true;
  std::string unread_;
};

// A key and a certificate, made by the openssl program.
struct Identity {
  std::string key;
  std::string certificate;
};

// While it lives, clients trust the certificates that it issues and no others.
class Authority {
 public:
  Authority();
  Identity Issue(const std::string& alternative_name, int days = 1);
  // Through a chain of `intermediates` authorities, which the certificate file carries.
  Identity IssueThrough(int intermediates, const std::string& alternative_name);
  Identity SelfSigned(const std::string& alternative_name);

 private:
  // The base name of the new key and certificate files, signed by those of `signer`.
  std::string Sign(const std::string& signer, const std::string& subject,
                   const std::string& options);

  TempDir folder_;
  int count_ = 0;
};

// The body of a request to "/early" is left unread.
class Server {
 public:
  using Handler = std::function<void(const Request&, Peer&)>;

  explicit Server(Handler handler, const std::optional<Identity>& identity = {});
  // Gives every request the same answer.
  explicit Server(const std::string& answer, const std::optional<Identity>& identity = {});
  ~Server();

  int port() const { return port_; }
  std::string Url(const std::string& path = "/", const std::string& host = "127.0.0.1") const;
  std::vector<Request> requests() const;
  std::size_t connections() const;

 private:
  void Accept();
  void Serve(int descriptor);

  Handler handler_;
  ssl_ctx_st* tls_ = nullptr;
  int port_ = 0;
  int listener_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::vector<int> open_descriptors_;
  std::list<std::thread> threads_;
  std::thread acceptor_;
};

// A port that nothing listens on.
int FreePort();

std::string Answer(int status, std::string_view body = "", std::string_view headers = "");
std::string Redirect(const std::string& location, const std::string& headers = "");
// Bytes without a short period, zeros among them.
std::string Noise(std::size_t size);

struct Result {
  HRESULT code;
  std::string body;
};

struct Client : VEKHttpClient {
  explicit Client(short minor = 1) : VEKHttpClient{"agent", 1, minor} {}
  // Keeps that driver, whatever the URL.
  explicit Client(ZORHttpDriver* driver) : VEKHttpClient{static_cast<void*>(driver)} {}

  Result Fetch(const std::string& url, int flags = 0);
  Result Submit(const std::string& url, const std::string& text);
  Result TakeBody();
  Result TakePieces();
  Result Header(unsigned query, const char* name = nullptr, unsigned long* index = nullptr);
  HRESULT Set(unsigned option, unsigned value) { return SetOptions(option, &value, sizeof value); }
};

}  // namespace test
